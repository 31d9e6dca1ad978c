// Run columns and the two-row header built from a design's columns over a
// period cut into time frames.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ReportColumns.h"
#include "ReportFieldNames.h"
#include "Ui/DateFormat.h"
#include "_assert.h"

namespace {

using Vexil::DateTime::GDateTime;

// A header that keeps what the builder wrote.
class RecordedHeader : public ReportHeaderSink {
public:
  struct Cell {
    std::string text;
    int alignment = 0;
  };
  using Merge = std::tuple<int, int, int, int>;

  int rowCount() const override { return static_cast<int>(rows.size()); }
  void addRow() override { rows.emplace_back(); }
  int cellCount(int row) const override { return static_cast<int>(rows.at(row).size()); }
  // Cells can only be appended to a row that addRow has made; at throws for a missing row or cell,
  // so a builder that writes out of order fails the test.
  void appendCell(int row, const std::string& text, int alignment) override {
    rows.at(row).push_back({text, alignment});
  }
  std::string cellText(int row, int column) const override { return rows.at(row).at(column).text; }
  void setCellText(int row, int column, const std::string& text) override { rows.at(row).at(column).text = text; }
  void setCellAlignment(int row, int column, int alignment) override {
    rows.at(row).at(column).alignment = alignment;
  }
  // Both corners belong to the merged area: {0, 0, 1, 0} is column 0 over both rows.
  void merge(int r1, int c1, int r2, int c2) override { merges.emplace_back(r1, c1, r2, c2); }

  std::vector<std::string> texts(int row) const {
    std::vector<std::string> out;
    for (const Cell& c : rows.at(row)) out.push_back(c.text);
    return out;
  }

  std::vector<std::vector<Cell>> rows;
  std::vector<Merge> merges;
};

ReportColumnSpec plain(IterRepAttrib kind, const char* caption) {
  ReportColumnSpec s;
  s.kind = kind;
  s.caption = caption;
  s.width = 64;
  return s;
}

// The flags byte holds the total bit and, shifted up by kFormatShift, the duration format.
ReportColumnSpec timesheet(std::uint32_t id, const char* caption, bool total, std::uint8_t format = 0) {
  ReportColumnSpec s = plain(ReportAttrib::TimesheetValue, caption);
  s.index = id;
  s.flags = static_cast<std::uint8_t>((total ? ReportColumnSpec::kTotal : 0) | (format << ReportColumnSpec::kFormatShift));
  return s;
}

class ReportColumns : public ::testing::Test {
protected:
  void build(const std::vector<ReportColumnSpec>& design, ReportTimeFrame frame, const GDateTime& start,
             const GDateTime& end, const std::vector<ReportSortKey>& sort = {}) {
    // columns and header are members that the builder fills, so a test that builds a second time
    // empties them first.
    buildReportColumns(design, frame, start, end, sort, names, selections, columns, header);
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (const RepIterColumnDesign& c : columns) out.push_back(c.fCaption);
    return out;
  }

  Ui::ScopedLocaleFacts locale{Ui::LocaleFacts::english()};
  ReportFieldNames names;
  // The built columns point at the parts of this object, which therefore has to live as long as
  // they are used.
  ReportSelections selections;
  std::vector<RepIterColumnDesign> columns;
  RecordedHeader header;
};

TEST_F(ReportColumns, AdjacentTimesheetColumnsShareEachWeekThenTheirTotals) {
  // 3 March 2003 is a Monday; the end day starts the second week, which is kept whole.
  build({plain(ReportAttrib::Name, "Name"), timesheet(1, "A", true), timesheet(3, "B", true, 1)}, 2,
        GDateTime(2003, 3, 3), GDateTime(2003, 3, 10));
  const std::string w1 = "03/03/2003- 09/03/2003", w2 = "10/03/2003- 16/03/2003";
  // Frame 2 cuts the period into weeks. Within a week the neighbouring timesheet columns A and B
  // follow each other, then comes the next week, and the totals stand at the end: 1 + 2 * 2 + 2 =
  // 7 columns.
  EXPECT_EQ(captions(), (std::vector<std::string>{"Name", "A\n" + w1, "B\n" + w1, "A\n" + w2, "B\n" + w2,
                                                  "Total\nA", "Total\nB"}));
  EXPECT_EQ(header.texts(0), (std::vector<std::string>{"Name", w1, w1, w2, w2, "Total", "Total"}));
  EXPECT_EQ(header.texts(1), (std::vector<std::string>{"", "A", "B", "A", "B", "A", "B"}));
  // Name spans both rows; the two weeks and the total each span their A and B cells in the top
  // row. The cells under a merge still carry the repeated text.
  EXPECT_EQ(header.merges,
            (std::vector<RecordedHeader::Merge>{{0, 0, 1, 0}, {0, 1, 0, 2}, {0, 3, 0, 4}, {0, 5, 0, 6}}));
  EXPECT_EQ(header.rows[0][1].alignment, 1);
  EXPECT_EQ(header.rows[0][5].alignment, 1);

  EXPECT_EQ(columns[3].fAttrib, ReportAttrib::TimesheetValue);
  EXPECT_EQ(columns[3].fIndex, 1u);
  EXPECT_EQ(columns[3].fStart, GDateTime(2003, 3, 10));
  // fEnd is the day after the last one: the week shown as 10 to 16 March ends on the 17th. The
  // totals run from the start of the first week to that same end.
  EXPECT_EQ(columns[3].fEnd, GDateTime(2003, 3, 17));
  EXPECT_EQ(columns[6].fStart, GDateTime(2003, 3, 3));
  EXPECT_EQ(columns[6].fEnd, GDateTime(2003, 3, 17));
  EXPECT_EQ(columns[6].fFormat, 1);
  for (const RepIterColumnDesign& c : columns) {
    EXPECT_EQ(c.fAccountSelection, &selections.accounts);
    EXPECT_EQ(c.fProjectSelection, &selections.projects);
    EXPECT_EQ(c.fOrgNodeSelection, &selections.orgNodes);
  }
}

TEST_F(ReportColumns, OneColumnOverOneFrameGetsOneCellOverBothRows) {
  // Frame 3 is months, and 1 to 31 March is a single one. With one column and no total there is
  // nothing to group, so frame and caption share a cell.
  build({timesheet(1, "Hours", false)}, 3, GDateTime(2003, 3, 1), GDateTime(2003, 3, 31));
  ASSERT_EQ(columns.size(), 1u);
  EXPECT_EQ(header.texts(0), (std::vector<std::string>{"Mar 2003\nHours"}));
  EXPECT_EQ(header.merges, (std::vector<RecordedHeader::Merge>{{0, 0, 1, 0}}));
}

// Frame 1 is days, and the last day counts, so 1 to 2 March gives two day columns and a total.
// With a single timesheet column the grouping turns round: dates stand alone in the top row and
// the caption is merged below them, over columns 1 to 3.
TEST_F(ReportColumns, OneColumnOverSeveralFramesSpansItsCaptionOverFramesAndTotal) {
  build({plain(ReportAttrib::Name, "Name"), timesheet(1, "Hours", true), plain(ReportAttrib::User, "User")}, 1,
        GDateTime(2003, 3, 1), GDateTime(2003, 3, 2));
  EXPECT_EQ(header.texts(0), (std::vector<std::string>{"Name", "01/03/2003", "02/03/2003", "Total", "User"}));
  EXPECT_EQ(header.texts(1), (std::vector<std::string>{"", "Hours", "Hours", "Hours", ""}));
  EXPECT_EQ(header.rows[1][1].alignment, 1);
  // Plain columns before and after get their second, merged cell.
  EXPECT_EQ(header.merges, (std::vector<RecordedHeader::Merge>{{0, 0, 1, 0}, {1, 1, 1, 3}, {0, 4, 1, 4}}));
}

TEST_F(ReportColumns, AReversedPeriodGivesNoFramesAndNoFailure) {
  build({plain(ReportAttrib::Name, "Name"), timesheet(1, "Hours", false)}, 2, GDateTime(2003, 3, 10),
        GDateTime(2003, 3, 3));
  // No frame means no timesheet column, yet the header keeps its two rows.
  EXPECT_EQ(captions(), (std::vector<std::string>{"Name"}));
  EXPECT_EQ(header.rowCount(), 2);

  columns.clear();
  header = RecordedHeader();
  build({timesheet(1, "Hours", true)}, 2, GDateTime(2003, 3, 10), GDateTime(2003, 3, 3));
  // A total does not depend on the frames, so its column remains, over an empty period whose start
  // equals its end.
  ASSERT_EQ(captions(), (std::vector<std::string>{"Total\nHours"}));
  EXPECT_EQ(columns[0].fStart, columns[0].fEnd);
}

TEST_F(ReportColumns, AllTimeIsOneColumnOverEveryDate) {
  build({plain(ReportAttrib::Name, "Name"), timesheet(1, "Hours", true)}, 6, GDateTime(2003, 3, 1),
        GDateTime(2003, 3, 2));
  // Frame 6 ignores the given period and uses fixed outer dates instead. One column covers
  // everything, so there is neither a period in the caption nor a separate total, although one was
  // asked for, and one header row is enough.
  ASSERT_EQ(captions(), (std::vector<std::string>{"Name", "Hours"}));
  EXPECT_EQ(header.rowCount(), 1);
  EXPECT_EQ(columns[1].fStart, GDateTime(-1000000, 1, 1));
  EXPECT_EQ(columns[1].fEnd, GDateTime(999999, 12, 31));
}

// Frame 0 gives a timesheet column no period to cover, and the builder stops with a failed
// assertion.
TEST_F(ReportColumns, TimesheetColumnsNeedATimeFrame) {
  EXPECT_THROW(build({timesheet(1, "Hours", false)}, 0, GDateTime(2003, 3, 1), GDateTime(2003, 3, 2)),
               Vexil::Debug::ExAssertFailed);
}

TEST_F(ReportColumns, SortKeysAndCalculatedColumns) {
  ReportColumnSpec calc = plain(ReportAttrib::Calculated, "Left");
  calc.formula = "#[C,0]-#[D,0]";
  ReportColumnSpec spread = calc;
  spread.caption = "Ratio";
  spread.formula = "#[16,1]*2";
  // This flag has the calculated column cut into time frames like a timesheet column, hence the
  // date in its caption. The other calculated column lacks it and stays a single plain column.
  spread.flags = ReportColumnSpec::kUsesTimesheet;
  names.timesheetValues = {{1, "Standard Hours", 0}};
  build({plain(ReportAttrib::Name, "Name"), calc, plain(ReportAttrib::ETC, "ETC"), spread}, 1,
        GDateTime(2003, 3, 1), GDateTime(2003, 3, 1), {{2, 1}, {0, 0}, {2, 0}});
  ASSERT_EQ(columns.size(), 4u);
  // Column 2 comes first in the keys and gets rank 0 with flag 1; its second key is ignored.
  // Column 0 has rank 1, and a column without a key has -1.
  EXPECT_EQ(columns[0].fSortIndex, 1);
  EXPECT_EQ(columns[0].fSortFlag, 0);
  EXPECT_EQ(columns[1].fSortIndex, -1);
  // The design keeps formulas as field codes, and the run columns receive them with identifiers,
  // looked up in names.
  EXPECT_EQ(columns[1].fFormula, "Planned_Effort-Actual_Effort");
  EXPECT_EQ(columns[2].fSortIndex, 0);
  EXPECT_EQ(columns[2].fSortFlag, 1);
  EXPECT_EQ(columns[3].fFormula, "Standard_Hours*2");
  EXPECT_EQ(columns[3].fCaption, "Ratio\n01/03/2003");
}

}  // namespace
