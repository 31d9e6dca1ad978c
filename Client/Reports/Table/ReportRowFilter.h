// The run's filter formula against one finished row: every column is a
// variable named by its identifier holding the row's value (numbers as
// floats); the row stays when the formula gives a non-zero result.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Vsl/_vslparse.h"
#include "_exceptions.h"

struct RepIterColumnDesign;
class TblCellValue;

// Ends an evaluation that needs a value the row does not have.
class AbortFilterCalculation : public Vexil::Exceptions::UserException {
public:
  AbortFilterCalculation() : Vexil::Exceptions::UserException(std::string()) {}
};

// Names the columns whose cell holds no value a formula can use: asking
// for one of them aborts the evaluation; any other unknown name is unknown.
class UnknowFilterVarCatcher final : public Vexil::Vsl::VslUnknownVarValueProvider {
public:
  bool getValue(const char* name, Vexil::Vsl::VslValue& value) override;
  std::set<std::string> fNames;
};

// True to keep the row: an empty filter, a non-zero result, or a name the
// formula asks for without a value in this row. A formula error (also a
// result that is no number) raises the VslException with its message.
bool reportFilterKeepsRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                          const std::vector<TblCellValue>& row);

// The same filter over the rows of one pass, asking for a cell's value only
// when the formula names its column: a row the filter drops costs only the
// cells the formula reads. Its registry serves the whole pass.
class ReportRowFilter {
public:
  // The cell values the formula names, filled on demand.
  using CellValue = std::function<const Vexil::Containers::PolyVar&(std::size_t column)>;

  ReportRowFilter(std::string filter, const std::vector<RepIterColumnDesign>& columns);
  ~ReportRowFilter();
  ReportRowFilter(const ReportRowFilter&) = delete;
  ReportRowFilter& operator=(const ReportRowFilter&) = delete;

  // reportFilterKeepsRow's answer for the row, or none when the formula
  // fails on it: the caller then asks reportFilterKeepsRow over the whole
  // row, which raises the error as it always did.
  std::optional<bool> keepsRow(const CellValue& cellValue);

private:
  std::string fFilter;
  std::unique_ptr<Vexil::Vsl::VslRTI> fRti;
  const Vexil::Vsl::VslClassRTI* fDurationClass = nullptr;
  const Vexil::Vsl::VslClassRTI* fDateClass = nullptr;
  // The columns of each identifier, in table order.
  std::unordered_map<std::string, std::vector<std::size_t>> fColumnsByName;
};

// Dates typed as text in formulas are read in the user's short date format,
// the one the reports print dates in. Start-up calls it once, before any
// formula is evaluated.
void useLocaleShortDateInFormulas();
