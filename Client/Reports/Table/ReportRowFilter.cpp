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

bool UnknowFilterVarCatcher::getValue(const char* name, Vexil::Vsl::VslValue&) {
  if (fNames.count(name)) throw AbortFilterCalculation();
  return false;
}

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
    for (std::size_t i = 0; i < columns.size() && i < row.size(); ++i) {
      const std::string& name = columns[i].fIdentifier;
      if (name.empty()) continue;
      const PolyVar& value = row[i].fValue;
      const std::uint16_t type = value.getType();
      // A later column of the same name replaces an earlier one.
      if (T::isNumber(type))
        parser.declareVariable(name.c_str(), rti->getFloatClass(), PolyVar(value.toDouble()));
      else if (type == T::DateTime)
        parser.declareVariable(name.c_str(), dateClass, value);
      else if (type == T::Duration)
        parser.declareVariable(name.c_str(), durationClass, value);
      else if (type == T::Text)
        parser.declareVariable(name.c_str(), rti->getStringClass(), value);
      else
        catcher.fNames.insert(name);
    }
    const PolyVar result = parser.evaluate();
    try {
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
    throw;
  }
}

void useLocaleShortDateInFormulas() { Vexil::Vsl::setVslDefaultShortDateFormat(Ui::localeFacts().shortDateFormat); }
