/*
 * Walks the level tree one object at a time and turns each position into a row of cells, closing
 * with a totals row when the design wants one. nextRow drives the pass: it advances the tree, lets
 * startRow forget the previous row's filled cells, then either asks the on-demand filter, which
 * fills cells as it names them, or finishes the row and lets the root judge it. Calculated columns
 * run through the parser, which comes back to ValueProvider for each name it does not know.
 * Totals, the printed-indent stack and the error flag live for one pass, and reset clears them.
 */
#include "ReportRowProvider.h"

#include <limits>

#include "DbReport.h"
#include "PolyVarSum.h"
#include "ReportFieldValue.h"
#include "ReportFonts.h"
#include "Ui/Bitmap.h"
#include "Ui/Font.h"
#include "Ui/Prompts.h"
#include "Vsl/_VslRti.h"
#include "Vsl/_vsldatetime.h"

using Vexil::Containers::PolyVar;
namespace T = Vexil::Containers::PolyVarType;

namespace {

// The range test leans on the numeric order of the type codes: a code added between Int8 and
// UInt64 would count as an integer too.
bool isInteger(std::uint16_t type) { return type == T::Int16 || type == T::Int32 || (type >= T::Int8 && type <= T::UInt64); }

// An integer as the formula's int, or as its float when it does not fit 32
// bits (a conversion would abort the whole print).
void setInteger(Vexil::Vsl::VslValue& value, const Vexil::Vsl::VslRTI& rti, const PolyVar& number) {
  // Unsigned numbers are compared unsigned, so a large UInt64 is not mistaken for a negative
  // value. A UInt32 of 3000000000 is above 2147483647 and therefore reaches the formula as a
  // float.
  const bool isUnsigned = number.getType() == T::UInt32 || number.getType() == T::UInt64;
  if (isUnsigned ? number.toUInt64() <= std::uint64_t(std::numeric_limits<std::int32_t>::max())
                 : number.toInt64() >= std::numeric_limits<std::int32_t>::min() &&
                       number.toInt64() <= std::numeric_limits<std::int32_t>::max())
    value.setInt(rti.getIntClass(), static_cast<std::int32_t>(isUnsigned ? number.toUInt64() : number.toInt64()));
  else
    value.setFloat(rti.getFloatClass(), number.toDouble());
}

}  // namespace

// Returning false leaves the name unknown to the parser, which is a formula error; throwing
// NoCalcValue instead ends the formula quietly with an empty cell.
bool IterReportProvider::ValueProvider::getValue(const char* name, Vexil::Vsl::VslValue& value) {
  // The lookup works on a copy, so fColumn stays intact for the next identifier of the same
  // formula.
  ReportValueDescr descr = fColumn;
  if (!findFieldByIdentifier(fOwner->fNames, name, descr)) return false;
  PrintableValue field;
  if (!fRoot->getFieldValue(fObject, descr, field)) throw NoCalcValue();
  const PolyVar& v = field.fValue;
  const std::uint16_t type = v.getType();
  const Vexil::Vsl::VslRTI& rti = *fOwner->fRti;
  if (type == T::Duration)
    value.set(fOwner->fDurationClass, v);
  else if (type == T::DateTime)
    value.set(fOwner->fDateClass, v);
  else if (type == T::Text)
    value.set(rti.getStringClass(), v);
  else if (isInteger(type))
    setInteger(value, rti, v);
  else if (type == T::Float || type == T::Double)
    value.setFloat(rti.getFloatClass(), v.toDouble());
  else
    throw NoCalcValue();
  return true;
}

// The value provider only stores the pointer to this provider here; it reads the registry, the
// classes and the names later, when a formula runs.
IterReportProvider::IterReportProvider(IterReportDesign& design, RepIterClass& root,
                                       const std::vector<RepIterColumnDesign>& columns, const TableHeader& header,
                                       std::string filter, RepIterClass::Object* start)
    : fRti(Vexil::Vsl::makeReportRegistry()),
      fValueProvider(*this),
      fDesign(&design),
      fRoot(&root),
      fColumns(&columns),
      fHeader(&header),
      fStart(start),
      fFilter(std::move(filter)),
      fNames(reportFieldNamesOf(design.storage())) {
  // Looked up once, because getValue needs these classes for every date or duration a formula
  // names.
  fDurationClass = fRti->findClass("Duration");
  fDateClass = fRti->findClass("Date");
  // Without an on-demand filter nextRow fills the whole row first and leaves the verdict to the
  // root's filterRow.
  if (!fFilter.empty() && fRoot->filtersByFormula())
    fOnDemandFilter = std::make_unique<ReportRowFilter>(fFilter, *fColumns);
}

IterReportProvider::~IterReportProvider() = default;

void IterReportProvider::setTitle(const Ui::Font* font, std::string text, std::int32_t alignment) {
  fHeaderFont = font;
  fHeaderText = std::move(text);
  fHeaderAlignment = alignment;
}

void IterReportProvider::getColumns(std::vector<TblColumnDescr>& out) {
  out.clear();
  for (const RepIterColumnDesign& c : *fColumns) {
    TblColumnDescr d;
    d.fWidth = c.fWidth;
    d.fSortIndex = c.fSortIndex;
    d.fAscending = c.fSortFlag;
    out.push_back(d);
  }
}

void IterReportProvider::reset() {
  fObject = fStart;
  // The previous pass's root position is released here.
  fRootPos.reset(fRoot->createIterPos(fObject, 0));
  fLevel = 0;
  // Clearing this and the error flag lets a repeated pass print its totals row and show a formula
  // error again.
  fTotalsDone = 0;
  fErrorShown = 0;
  fTotals.assign(fColumns->size(), PolyVar());
  fPrintedAbove.clear();
}

void IterReportProvider::getHeader(TableHeader& out) {
  Ui::Font font;
  std::uint32_t colour = TblCellValue::kWhite;
  if (const IterReportDesignColumns* set = fDesign->columns()) {
    font = reportFontOf(set->headerFont());
    colour = static_cast<std::uint32_t>(set->headerColor());
  }
  // The run's header is copied before it is styled, so the shared one keeps its own fonts and
  // colours.
  out = *fHeader;
  for (std::size_t r = 0; r < out.rowCount(); ++r)
    for (HeaderCellValue& cell : out.row(r)) {
      *cell.font(true) = font;
      cell.fColor = colour;
      cell.fWordWrap = 1;
    }
}

const Ui::Font* IterReportProvider::getTitle(std::string& text, int& alignment) {
  text = fHeaderText;
  alignment = fHeaderAlignment;
  return fHeaderFont;
}

void IterReportProvider::showError(const char* what, const std::string& formula, const char* message) {
  if (fErrorShown) return;
  fErrorShown = 1;
  Ui::prompts().message(std::string(what) + formula + "\n" + message, Ui::MessageKind::Error, Ui::mbOK);
}

PrintableValue IterReportProvider::calculated(const RepIterColumnDesign& column) {
  PrintableValue value;
  fValueProvider.fRoot = fRoot;
  // These fields are set anew for each cell, because one value provider serves all calculated
  // columns and rows.
  fValueProvider.fObject = fRootPos ? fRootPos->fObject : nullptr;
  fValueProvider.fColumn = column;
  try {
    Vexil::Vsl::VslParser parser(new Vexil::Vsl::VslStrInputStream(column.fFormula.data(),
                                                                    static_cast<std::int32_t>(column.fFormula.size())),
                                 *fRti);
    parser.setUnknownVarValueProvider(&fValueProvider);
    value.setDurationOrDate(parser.evaluate(), column.fFormat);
  } catch (const NoCalcValue&) {
    // A field the row's level does not have: an empty cell, nothing shown.
  } catch (const Vexil::Vsl::VslException& e) {
    showError("Error evaluating formula ", column.fFormula, e.what());
  }
  return value;
}

// The row may still hold the cells of an earlier row. Resetting the flags is what makes fillCell
// overwrite them, and the indent is taken now because the printed-row stack needs it before the
// first cell is filled.
void IterReportProvider::startRow(TableRow& row) {
  row.resize(fColumns->size());
  fFilled.assign(fColumns->size(), 0);
  fRowIndent = fRoot->getIndent(fRootPos.get());
}

void IterReportProvider::fillCell(TableRow& row, std::size_t i) {
  if (fFilled[i]) return;
  RepIterClass::Object* object = fRootPos ? fRootPos->fObject : nullptr;
  const RepIterColumnDesign& column = (*fColumns)[i];
  TblCellValue& cell = row[i];
  cell.fText.clear();
  cell.fAlignment = 0;
  PrintableValue value;
  if (!column.fFormula.empty())
    value = calculated(column);
  else
    fRoot->getFieldValue(object, column, value);
  // A field that already came with its text keeps it; otherwise the text is made from the raw
  // value in the column's format.
  if (!value.fHasText) value.setDurationOrDate(value.fValue, column.fFormat);
  cell.fText = value.text();
  cell.fValue = value.fValue;
  cell.fWordWrap = value.fSimpleText;
  // Only the first column carries the tree's indent and picture.
  if (i == 0) {
    cell.fIndent = fRowIndent;
    fRoot->getImage(object, cell);
    // Rows showing the same picture share its pixels: a sorted table or a
    // preview keeps every row.
    if (Ui::Bitmap* icon = cell.bitmap(false)) icon->image() = fRowIcons.once(icon->image());
  } else {
    cell.fIndent = 0;
  }
  const std::uint16_t type = value.fValue.getType();
  if (T::isNumber(type) || type == T::Duration) cell.fAlignment = 2;
  // Set last, so a cell whose filling was broken off by an exception is filled again from the
  // start.
  fFilled[i] = 1;
}

void IterReportProvider::fillFormulaCells(TableRow& row) {
  for (std::size_t i = 0; i < fColumns->size(); ++i)
    if (!(*fColumns)[i].fFormula.empty()) fillCell(row, i);
}

void IterReportProvider::fillRest(TableRow& row) {
  for (std::size_t i = 0; i < fColumns->size(); ++i) fillCell(row, i);
}

std::optional<bool> IterReportProvider::judgeOnDemand(TableRow& row) {
  // Formula errors are shown in column order before the filter's, as when
  // every cell comes first; once one is shown the rest are silent.
  if (!fErrorShown) fillFormulaCells(row);
  // The filter gets a reference into the row itself. It stays valid because the row is not resized
  // between startRow and the verdict.
  return fOnDemandFilter->keepsRow([&](std::size_t i) -> const PolyVar& {
    fillCell(row, i);
    return row[i].fValue;
  });
}

// Totals sum the numbers and durations of the outermost rows the table
// prints: a row counts unless a printed row above it holds it. A row the
// filter drops is not counted and its printed rows count in its place, so the
// total always adds up to the rows above it.
void IterReportProvider::addToTotals(const TableRow& row) {
  if (row.empty()) return;
  // Tested before the row's own indent is pushed, or each row would find itself. With indents 0,
  // 1, 1, 0 and values 5, 2, 3, 4 all printed, only 5 and 4 count, giving 9. If the first row is
  // dropped, 2, 3 and 4 count.
  const bool heldByAPrintedRow = !fPrintedAbove.empty();
  fPrintedAbove.push_back(row[0].fIndent);
  if (heldByAPrintedRow) return;
  for (std::size_t i = 0; i < row.size() && i < fTotals.size(); ++i) {
    const std::uint16_t type = row[i].fValue.getType();
    if (T::isNumber(type) || type == T::Duration) fTotals[i] = addPolyVars(fTotals[i], row[i].fValue);
  }
}

// Every row, printed or dropped, ends the printed rows at its own indent or
// deeper: none of them holds it or anything after it.
void IterReportProvider::leavePrintedRowsAbove(std::int32_t indent) {
  while (!fPrintedAbove.empty() && fPrintedAbove.back() >= indent) fPrintedAbove.pop_back();
}

bool IterReportProvider::nextRow(TableRow& row) {
  if (!fRootPos) reset();
  for (;;) {
    if (!fRoot->next(fObject, fRootPos.get(), fLevel)) return totalsRow(row);
    startRow(row);
    leavePrintedRowsAbove(fRowIndent);
    if (fOnDemandFilter) {
      const std::optional<bool> verdict = judgeOnDemand(row);
      // A dropped row leaves here with only its formula cells and the cells the filter asked for
      // filled.
      if (verdict && !*verdict) continue;
      if (verdict) {
        fillRest(row);
        addToTotals(row);
        return true;
      }
    }
    // Reached without an on-demand filter or when it gave no verdict. In the latter case the root
    // judges the finished row, so that a formula error surfaces with its message.
    fillRest(row);
    // Starts as true so that a filter that fails keeps the row.
    bool kept = true;
    try {
      kept = fRoot->filterRow(fFilter, *fColumns, row);
    } catch (const Vexil::Vsl::VslException& e) {
      showError("Error evaluating filter formula ", fFilter, e.what());
    }
    if (kept) {
      addToTotals(row);
      return true;
    }
  }
}

// The flag makes the totals row come out once: the next call finds it set and ends the table.
bool IterReportProvider::totalsRow(TableRow& row) {
  if (fTotalsDone || !fDesign->showTotalRow()) return false;
  fTotalsDone = 1;
  row.resize(fColumns->size());
  const Ui::Font font = reportFontOf(fDesign->totalFont());
  for (std::size_t j = 0; j < fColumns->size(); ++j) {
    TblCellValue& cell = row[j];
    cell.fText.clear();
    cell.fAlignment = 0;
    // The row may be the one last printed, so its text, alignment and picture are cleared before
    // the totals go in.
    cell.dropBitmap();
    const PolyVar& total = fTotals[j];
    std::string text;
    if (total.getType() == T::Duration)
      text = reportDurationText(total.toGTimeDuration(), (*fColumns)[j].fFormat);
    else if (total.getType() != T::Empty)
      text = total.toString().c_str();
    // The first cell holds the label even when its column has no sum, and then reads just "Total:
    // ".
    if (j == 0) {
      cell.fText = "Total: " + text;
      cell.fTotalRow = 1;
    } else {
      cell.fText = text;
      cell.fAlignment = 2;
    }
    cell.fValue = total;
    cell.fIndent = 0;
    *cell.font(true) = font;
    cell.fColor = static_cast<std::uint32_t>(fDesign->totalColor());
  }
  return true;
}
