// The table of a report run: one row per object the design's level tree
// gives, one cell per run column (a field of the object, or a calculated
// column's formula over the object's fields), each row kept or dropped by
// the run's filter, and a totals row at the end when the design asks for
// one. Formula errors are shown once per pass; their cells stay empty and
// their rows stay in.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ReportColumns.h"
#include "ReportFieldNames.h"
#include "ReportIterator.h"
#include "ReportRowFilter.h"
#include "TableOutputModel.h"
#include "Ui/SamePixelImages.h"
#include "Vsl/_vslparse.h"
#include "_exceptions.h"

class IterReportDesign;

namespace Vexil::Vsl {
class VslClassRTI;
class VslRTI;
}  // namespace Vexil::Vsl

class IterReportProvider final : public TableReporterDataProvider {
public:
  // The identifier has no value for the row's object: the cell stays empty.
  class NoCalcValue : public Vexil::Exceptions::ExceptionBase {
  public:
    NoCalcValue() : ExceptionBase(std::string()) {}
  };

  // Answers a calculated column's identifiers with the fields of the row's
  // object, over the column's own period and selections.
  class ValueProvider final : public Vexil::Vsl::VslUnknownVarValueProvider {
  public:
    explicit ValueProvider(IterReportProvider& owner) : fOwner(&owner) {}
    bool getValue(const char* name, Vexil::Vsl::VslValue& value) override;

    IterReportProvider* fOwner;
    RepIterClass::Object* fObject = nullptr;
    RepIterClass* fRoot = nullptr;
    RepIterColumnDesign fColumn;
  };

  // The root of the level tree (which also judges the filter), the columns
  // and the header belong to the run and outlive the provider.
  IterReportProvider(IterReportDesign& design, RepIterClass& root, const std::vector<RepIterColumnDesign>& columns,
                     const TableHeader& header, std::string filter, RepIterClass::Object* start = nullptr);
  ~IterReportProvider() override;
  IterReportProvider(const IterReportProvider&) = delete;
  IterReportProvider& operator=(const IterReportProvider&) = delete;

  // The run's title: its font (not owned; null for none), text and
  // alignment (0 left, 1 centred, 2 right).
  void setTitle(const Ui::Font* font, std::string text, std::int32_t alignment);

  void getColumns(std::vector<TblColumnDescr>& columns) override;
  void reset() override;
  void getHeader(TableHeader& header) override;
  bool nextRow(TableRow& row) override;
  const Ui::Font* getTitle(std::string& text, int& alignment) override;

private:
  // A row's cells are filled one by one, each once: the filter may need a
  // few of them before the rest.
  void startRow(TableRow& row);
  void fillCell(TableRow& row, std::size_t i);
  void fillFormulaCells(TableRow& row);
  void fillRest(TableRow& row);
  // The filter's verdict, or none when the row must be finished first.
  std::optional<bool> judgeOnDemand(TableRow& row);
  void addToTotals(const TableRow& row);
  void leavePrintedRowsAbove(std::int32_t indent);
  PrintableValue calculated(const RepIterColumnDesign& column);
  bool totalsRow(TableRow& row);
  void showError(const char* what, const std::string& formula, const char* message);

  const Vexil::Vsl::VslClassRTI* fDurationClass = nullptr;
  const Vexil::Vsl::VslClassRTI* fDateClass = nullptr;
  std::unique_ptr<Vexil::Vsl::VslRTI> fRti;
  ValueProvider fValueProvider;
  IterReportDesign* fDesign;
  RepIterClass* fRoot;
  const std::vector<RepIterColumnDesign>* fColumns;
  const TableHeader* fHeader;
  std::unique_ptr<RepIterClass::IterPos> fRootPos;
  RepIterClass::Object* fStart;
  RepIterClass::Object* fObject = nullptr;
  std::int32_t fLevel = 0;
  std::uint8_t fTotalsDone = 0;
  std::vector<Vexil::Containers::PolyVar> fTotals;
  // Indents of the printed rows the current row may lie under, outermost first.
  std::vector<std::int32_t> fPrintedAbove;
  std::uint8_t fErrorShown = 0;
  const Ui::Font* fHeaderFont = nullptr;
  std::string fHeaderText;
  std::int32_t fHeaderAlignment = 0;
  std::string fFilter;
  // The field names of the design's database, for the formulas.
  ReportFieldNames fNames;
  // The filter over cells filled on demand (null: the root judges the
  // finished row).
  std::unique_ptr<ReportRowFilter> fOnDemandFilter;
  std::vector<std::uint8_t> fFilled;
  Ui::SamePixelImages fRowIcons;  // the pictures the rows of this run show
  std::int32_t fRowIndent = 0;
};
