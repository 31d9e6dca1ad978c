/*
 * Expands a report design into the columns of one run and writes the matching table header.
 * Builder walks the design from left to right: a plain column gives one run column, while
 * neighbouring time-frame columns form a group that is repeated for each frame and followed by its
 * totals. The header starts with one row and gets a second at the first such group; from then on
 * both rows must hold the same number of cells, because merges address cells by index. Run columns
 * point to the selections passed in, which must therefore outlive them.
 */
#include "ReportColumns.h"

#include "DbReport.h"
#include "ReportFieldNames.h"
#include "SharedLists.h"
#include "_assert.h"

using Vexil::DateTime::GDateTime;

bool ReportColumnSpec::isTimeFrameColumn() const {
  return kind == ReportAttrib::TimesheetValue || (kind == ReportAttrib::Calculated && (flags & kUsesTimesheet));
}

ReportColumnSpec reportColumnSpecOf(const IterReportDesignColumn& column) {
  ReportColumnSpec wanted;
  wanted.kind = static_cast<IterRepAttrib>(column.kind());
  wanted.index = static_cast<std::uint32_t>(column.fieldIndex());
  wanted.caption = column.caption().c_str();
  wanted.width = column.width();
  wanted.flags = column.flags();
  wanted.formula = column.formula().c_str();
  return wanted;
}

std::vector<ReportColumnSpec> reportColumnSpecsOf(const IterReportDesign& design) {
  std::vector<ReportColumnSpec> specs;
  if (const IterReportDesignColumns* columns = design.columns())
    for (std::uint32_t i = 0; i < columns->size(); ++i)
      if (const IterReportDesignColumn* c = columns->at(i)) specs.push_back(reportColumnSpecOf(*c));
  return specs;
}

void ReportSelections::clear() {
  accounts.clear();
  projects.clear();
  orgNodes.clear();
}

// One object for the whole program, so the pointers in run columns stay valid; refilling it
// changes what existing columns select.
ReportSelections& reportSelections() {
  static ReportSelections selections;
  return selections;
}

void fillColumn(RepIterColumnDesign& column, const ReportColumnSpec& wanted, const ReportFieldNames& names,
                const ReportSelections& selections) {
  column.fAttrib = wanted.kind;
  column.fIndex = wanted.index;
  column.fWidth = wanted.width;
  column.fCaption = wanted.caption;
  column.fAccountSelection = &selections.accounts;
  column.fProjectSelection = &selections.projects;
  column.fOrgNodeSelection = &selections.orgNodes;
  // The format sits in bits 2 to 4 of the flags: 0x0B (total, uses timesheet) gives (11 >> 2) & 7
  // = 2.
  column.fFormat = wanted.durationFormat();
  if (wanted.kind == ReportAttrib::Calculated) {
    column.fFormula = displayFormula(names, wanted.formula);
    column.fIdentifier = calculatedColumnIdentifier(names, wanted.caption);
  } else {
    // Reads fAttrib and fIndex from the column, so they must be set before this call.
    column.fIdentifier = fieldIdentifier(names, column);
  }
}

void fillColumn(RepIterColumnDesign& column, const ReportColumnSpec& wanted, const ReportFieldNames& names,
                const ReportSelections& selections, const GDateTime& start, const GDateTime& end) {
  fillColumn(column, wanted, names, selections);
  column.fStart = start;
  column.fEnd = end;
}

namespace {

constexpr int kCentre = 1;

struct Builder {
  const std::vector<ReportColumnSpec>& design;
  ReportTimeFrame timeFrame;
  GDateTime periodStart, periodEnd;
  const std::vector<ReportSortKey>& sortColumns;
  const ReportFieldNames& names;
  const ReportSelections& selections;
  std::vector<RepIterColumnDesign>& columns;
  ReportHeaderSink& header;

  void plain(std::size_t i) {
    const ReportColumnSpec& wanted = design[i];
    RepIterColumnDesign& column = columns.emplace_back();
    fillColumn(column, wanted, names, selections);
    // The first key naming this design position wins, and its place in the key list becomes the
    // sort rank. Only plain columns get one; time-frame columns keep -1.
    for (std::size_t j = 0; j < sortColumns.size(); ++j) {
      if (sortColumns[j].column == static_cast<std::int32_t>(i)) {
        column.fSortIndex = static_cast<std::int32_t>(j);
        column.fSortFlag = sortColumns[j].direction;
        break;
      }
    }
    header.appendCell(0, wanted.caption, 0);
    // With two rows the caption cell spans both. With one row nothing is needed yet: frames() adds
    // the missing cells if it creates the second row.
    if (header.rowCount() > 1) {
      header.appendCell(1, std::string(), 0);
      const int c = header.cellCount(0) - 1;
      header.merge(0, c, 1, c);
    }
  }

  void allTime(std::size_t i) {
    const ReportColumnSpec& wanted = design[i];
    fillColumn(columns.emplace_back(), wanted, names, selections, GDateTime(Vexil::DateTime::kMinYear, 1, 1),
               GDateTime(Vexil::DateTime::kMaxYear, 12, 31));
    header.appendCell(0, wanted.caption, 0);
    if (header.rowCount() > 1) {
      // Keep the two header rows in step, as for a plain column.
      header.appendCell(1, std::string(), 0);
      const int c = header.cellCount(0) - 1;
      header.merge(0, c, 1, c);
    }
  }

  // The group of k time-frame columns starting at i.
  void frames(std::size_t i, std::size_t k) {
    // Columns already written get an empty second-row cell merged into their caption, so both rows
    // are equally long before the group starts.
    if (header.rowCount() < 2) {
      header.addRow();
      for (int c = 0; c < header.cellCount(0); ++c) {
        header.appendCell(1, std::string(), 0);
        header.merge(0, c, 1, c);
      }
    }
    const int f = header.cellCount(0);
    GDateTime s = periodStart;
    // Inclusive, as periodEnd is the start of the last day. With one-day frames from the 1st to
    // the 3rd, s takes the 1st, 2nd and 3rd and ends on the 4th. Each frame ends where the next
    // starts.
    while (s <= periodEnd) {
      const GDateTime n = advanceTimeFrame(s, timeFrame);
      const int g = header.cellCount(0);
      const std::string caption = timeFrameCaption(timeFrame, s, n);
      for (std::size_t m = i; m < i + k; ++m) {
        RepIterColumnDesign& column = columns.emplace_back();
        fillColumn(column, design[m], names, selections, s, n);
        column.fCaption = design[m].caption + "\n" + caption;
        header.appendCell(0, caption, kCentre);
        header.appendCell(1, design[m].caption, 0);
      }
      // The frame caption was appended once per column and is now joined over all k: with k = 2
      // and g = 3, cells 3 and 4 become one.
      if (k > 1) header.merge(0, g, 0, g + static_cast<int>(k) - 1);
      s = n;
    }
    const int t = header.cellCount(0);
    for (std::size_t m = i; m < i + k; ++m) {
      if (!(design[m].flags & ReportColumnSpec::kTotal)) continue;
      RepIterColumnDesign& column = columns.emplace_back();
      // After the loop s is the end of the last frame, so a total covers exactly the span of the
      // frames before it, even where that runs past periodEnd.
      fillColumn(column, design[m], names, selections, periodStart, s);
      column.fCaption = "Total\n" + design[m].caption;
      header.appendCell(0, "Total", kCentre);
      header.appendCell(1, design[m].caption, 0);
    }
    const int h = header.cellCount(0) - 1;
    // Joins the "Total" cells only when there are two or more; without totals t is h + 1.
    if (t < h) header.merge(0, t, 0, h);
    // A reversed period with no total gives no cell at all.
    if (k != 1 || h < f) return;
    // A lone column would repeat its caption under every frame, so the second row becomes one
    // centred cell: three frames and a total from f = 2 merge cells 2 to 5. If the group has just
    // one cell, both texts go into it on two lines and it spans both rows.
    if (f < h) {
      header.setCellAlignment(1, f, kCentre);
      header.merge(1, f, 1, h);
    } else {
      header.setCellText(0, f, header.cellText(0, f) + "\n" + header.cellText(1, f));
      header.merge(0, f, 1, f);
    }
  }

  void run() {
    header.addRow();
    std::size_t i = 0;
    while (i < design.size()) {
      if (!design[i].isTimeFrameColumn()) {
        plain(i++);
        continue;
      }
      VEXIL_ASSERT(timeFrame != IterReportDesign::tfNone, "timeFrame!=IterReportDesign::tfNone");
      if (timeFrame == IterReportDesign::tfAll) {
        allTime(i++);
        continue;
      }
      // Only direct neighbours form a group: timesheet columns at 1 and 2 give frames(1, 2), but a
      // plain column between them would make two separate groups.
      std::size_t k = 1;
      while (i + k < design.size() && design[i + k].isTimeFrameColumn()) ++k;
      frames(i, k);
      i += k;
    }
  }
};

}  // namespace

// Appends to columns and header without clearing them. The header should come in empty, since the
// builder addresses its rows as 0 and 1.
void buildReportColumns(const std::vector<ReportColumnSpec>& design, ReportTimeFrame timeFrame,
                        const GDateTime& periodStart, const GDateTime& periodEnd,
                        const std::vector<ReportSortKey>& sortColumns, const ReportFieldNames& names,
                        const ReportSelections& selections, std::vector<RepIterColumnDesign>& columns,
                        ReportHeaderSink& header) {
  Builder{design, timeFrame, periodStart, periodEnd, sortColumns, names, selections, columns, header}.run();
}
