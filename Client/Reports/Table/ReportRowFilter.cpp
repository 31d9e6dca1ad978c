/*
 * Decides by a formula whether a report row is kept. ReportRowFilter is set up once per column
 * design and fetches only the cells the formula names, while reportFilterKeepsRow works on a
 * finished row and declares its values before evaluating. Both take value classes from
 * filterClassOf, and both keep a row when the formula needs a column without a usable value, which
 * AbortFilterCalculation signals from inside the parser. They differ on errors: the first answers
 * with no decision, the second throws.
 */
#include "ReportRowFilter.h"

#include "ReportColumns.h"
#include "TableOutputModel.h"
#include "Ui/DateFormat.h"
#include "Vsl/_VslRti.h"
#include "Vsl/_vsldatetime.h"
#include "Vsl/_vslshortdate.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Containers::PolyVar;
namespace T = Vexil::Containers::PolyVarType;

// Reached only for names the parser does not know. A name in fNames is a column whose value could
// not be declared, and the exception leaves the evaluation at once; any other name stays unknown
// to the parser.
bool UnknowFilterVarCatcher::getValue(const char* name, Vexil::Vsl::VslValue&) {
  if (fNames.count(name)) throw AbortFilterCalculation();
  return false;
}

namespace {

// The class a cell's value takes in a filter; null for a value the
// formula cannot hold (empty, a truth value).
const Vexil::Vsl::VslClassRTI* filterClassOf(std::uint16_t type, const Vexil::Vsl::VslRTI& rti,
                                             const Vexil::Vsl::VslClassRTI* durationClass,
                                             const Vexil::Vsl::VslClassRTI* dateClass) {
  if (T::isNumber(type)) return rti.getFloatClass();
  if (type == T::DateTime) return dateClass;
  if (type == T::Duration) return durationClass;
  if (type == T::Text) return rti.getStringClass();
  return nullptr;
}

// Answers an identifier with the last of its columns that holds a usable
// value, as declaring every column in order would leave it; a name whose
// columns hold none ends the evaluation (the row stays).
class OnDemandFilterVars final : public Vexil::Vsl::VslUnknownVarValueProvider {
public:
  // Keeps references to the map, the callback and the registry, so it must not outlive the
  // keepsRow call that creates it.
  OnDemandFilterVars(const std::unordered_map<std::string, std::vector<std::size_t>>& columnsByName,
                     const ReportRowFilter::CellValue& cellValue, const Vexil::Vsl::VslRTI& rti,
                     const Vexil::Vsl::VslClassRTI* durationClass, const Vexil::Vsl::VslClassRTI* dateClass)
      : fColumnsByName(columnsByName),
        fCellValue(cellValue),
        fRti(rti),
        fDurationClass(durationClass),
        fDateClass(dateClass) {}

  bool getValue(const char* name, Vexil::Vsl::VslValue& value) override {
    const auto it = fColumnsByName.find(name);
    if (it == fColumnsByName.end()) return false;
    // Goes from the last column to the first. If columns 1 and 4 share a name, 4 answers when it
    // holds a usable value, otherwise 1. That matches reportFilterKeepsRow, where a later
    // declaration replaces an earlier one and a column without a value declares nothing.
    for (auto c = it->second.rbegin(); c != it->second.rend(); ++c) {
      const PolyVar& cell = fCellValue(*c);
      const Vexil::Vsl::VslClassRTI* cls = filterClassOf(cell.getType(), fRti, fDurationClass, fDateClass);
      if (!cls) continue;
      value.set(cls, T::isNumber(cell.getType()) ? PolyVar(cell.toDouble()) : cell);
      return true;
    }
    throw AbortFilterCalculation();
  }

private:
  const std::unordered_map<std::string, std::vector<std::size_t>>& fColumnsByName;
  const ReportRowFilter::CellValue& fCellValue;
  const Vexil::Vsl::VslRTI& fRti;
  const Vexil::Vsl::VslClassRTI* fDurationClass;
  const Vexil::Vsl::VslClassRTI* fDateClass;
};

}  // namespace

ReportRowFilter::ReportRowFilter(std::string filter, const std::vector<RepIterColumnDesign>& columns)
    : fFilter(std::move(filter)), fRti(Vexil::Vsl::makeReportRegistry()) {
  // Looked up once and used for every row; the classes come from the registry in fRti, which has
  // to live as long as they are used.
  fDurationClass = fRti->findClass("Duration");
  fDateClass = fRti->findClass("Date");
  // Indexes are added in ascending order, and the backward search in getValue depends on that. A
  // column without an identifier cannot be named in a formula and is left out.
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (!columns[i].fIdentifier.empty()) fColumnsByName[columns[i].fIdentifier].push_back(i);
}

ReportRowFilter::~ReportRowFilter() = default;

// True keeps the row, false drops it, and an empty result means that no decision was possible, so
// the caller has to evaluate the complete row.
std::optional<bool> ReportRowFilter::keepsRow(const CellValue& cellValue) {
  if (fFilter.empty()) return true;
  OnDemandFilterVars vars(fColumnsByName, cellValue, *fRti, fDurationClass, fDateClass);
  try {
    // A new parser for each row, so nothing declared or left over from one row reaches the next.
    Vexil::Vsl::VslParser parser(
        new Vexil::Vsl::VslStrInputStream(fFilter.data(), static_cast<std::int32_t>(fFilter.size())), *fRti);
    parser.setUnknownVarValueProvider(&vars);
    return parser.evaluate().toInt32() != 0;
  } catch (const AbortFilterCalculation&) {
    // The formula asked for a column that has no usable value in this row.
    return true;
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    // The whole row's evaluation raises it again, or finds the value that
    // only a declared column gives.
    return std::nullopt;
  }
}

// Needs the whole row up front, and builds its own registry at each call.
bool reportFilterKeepsRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                          const std::vector<TblCellValue>& row) {
  if (filter.empty()) return true;
  const std::unique_ptr<Vexil::Vsl::VslRTI> rti = Vexil::Vsl::makeReportRegistry();
  const Vexil::Vsl::VslClassRTI* durationClass = rti->findClass("Duration");
  const Vexil::Vsl::VslClassRTI* dateClass = rti->findClass("Date");
  UnknowFilterVarCatcher catcher;
  try {
    Vexil::Vsl::VslParser parser(
        new Vexil::Vsl::VslStrInputStream(filter.data(), static_cast<std::int32_t>(filter.size())), *rti);
    parser.setUnknownVarValueProvider(&catcher);
    // Stops at the shorter of the two, so a row with fewer cells than the design has columns is
    // accepted; the names of the remaining columns are then unknown to the formula.
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
      const std::string& name = columns[i].fIdentifier;
      if (name.empty()) continue;
      // A usable value is declared, any other puts the name into the catcher. If two columns share
      // a name and only one has a value, the declared one answers, since the catcher is asked only
      // about unknown names.
      const PolyVar& value = row[i].fValue;
      const std::uint16_t type = value.getType();
      // A later column of the same name replaces an earlier one.
      if (const Vexil::Vsl::VslClassRTI* cls = filterClassOf(type, *rti, durationClass, dateClass))
        parser.declareVariable(name.c_str(), cls, T::isNumber(type) ? PolyVar(value.toDouble()) : value);
      else
        catcher.fNames.insert(name);
    }
    const PolyVar result = parser.evaluate();
    try {
      // Converted inside its own try, so that a result such as a text becomes a VslException,
      // which the outer handler traces and passes on like any other formula error.
      return result.toInt32() != 0;
    } catch (const Vexil::Containers::PolyVarError& e) {
      // A text or a date is no answer: an error of the formula, not of the
      // print.
      throw Vexil::Vsl::VslException(std::string("The filter gives no number: ") + e.what());
    }
  } catch (const AbortFilterCalculation&) {
    return true;
  } catch (const Vexil::Vsl::VslException& e) {
    VTRACE(1, "REP: Error evaluating formula %s. Error=%s", filter.c_str(), e.what());
    // The error goes on to the caller after the trace, so a faulty formula is not mistaken for a
    // decision about the row.
    throw;
  }
}

// Sets a default of the formula library, not of one filter, so it has to run before a formula that
// relies on the short date format is evaluated.
void useLocaleShortDateInFormulas() { Vexil::Vsl::setVslDefaultShortDateFormat(Ui::localeFacts().shortDateFormat); }
