// The rows of a report over the fixture: cells of fields and calculated
// columns, the totals row, formula errors shown once per pass, the filter,
// and a pass started again.
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ProjectModel.h"
#include "ReportDesigns.h"
#include "ReportFixtureTest.h"
#include "ReportRowFilter.h"
#include "Ui/Bitmap.h"

#include <QImage>
#include <map>
#include <optional>

namespace ReportTest {
namespace {

namespace I = ReportIterIndex;
namespace A = ReportAttrib;
namespace T = Vexil::Containers::PolyVarType;
using Vexil::Containers::PolyVar;
using Vexil::DateTime::GTimeDuration;

class ReportRows : public ReportFixtureTest {
protected:
  IterReportDesign* design(std::initializer_list<std::int16_t> chain, const std::vector<ColumnSpec>& columns,
                           std::uint8_t timeFrame = IterReportDesign::tfNone) {
    IterReportDesign* d = nullptr;
    inBlock([&] {
      IterReportDesignNode* levels = nullptr;
      for (auto it = std::rbegin(chain); it != std::rend(chain); ++it)
        levels = levels ? designLevel(storage.get(), *it, {levels}) : designLevel(storage.get(), *it);
      d = makeDesign(storage.get(), levels, columns, timeFrame);
    });
    return d;
  }

  ReportObjectList projects, accounts, nodes;
  ReportParams params{&projects, &accounts, &nodes, ReportFixture::day(0), ReportFixture::day(0)};
};

TEST_F(ReportRows, ATotalsRowOfTheTopLevelRowsEndsEachPass) {
  IterReportDesign* d = design({I::AllProjectIter, I::TaskIter},
                               {{A::Name, "Name"}, {A::PlannedEffort, "Planned"}, {A::TimesheetValue, "Km", 0, f.km}},
                               IterReportDesign::tfAll);
  inBlock([&] { d->setTotalColor(0x00CC00); });
  DesignTable table(*d, params);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const std::vector<PassRow> rows = readPass(*table.provider);
    ASSERT_EQ(rows.size(), 15u);  // 4 projects, 10 tasks and the totals
    GTimeDuration planned;
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      EXPECT_NE(rows[i].texts[0].rfind("Total: ", 0), 0u);
      EXPECT_EQ(rows[i].cells[1].fAlignment, 2);  // durations and numbers right
      if (rows[i].indent == 0) planned = planned + rows[i].cells[1].fValue.toGTimeDuration();
    }
    EXPECT_EQ(planned, GTimeDuration::hours(37));
    const PassRow& totals = rows.back();
    EXPECT_EQ(totals.texts, (std::vector<std::string>{"Total: ", "37:00", "12.5"}));
    EXPECT_EQ(totals.cells[0].fTotalRow, 1);
    EXPECT_EQ(totals.cells[2].fAlignment, 2);
    EXPECT_EQ(totals.cells[1].fColor, 0x00CC00u);
    EXPECT_NE(totals.cells[0].font(), nullptr);
    EXPECT_EQ(totals.cells[0].bitmap(), nullptr);
    // Once per pass.
    TableRow more;
    EXPECT_FALSE(table.provider->nextRow(more));
    EXPECT_FALSE(table.provider->nextRow(more));
  }
  // Without the design's totals row the last object ends the table.
  inBlock([&] { d->setShowTotalRow(false); });
  EXPECT_EQ(firstCells(readPass(*table.provider)).back(), "Labels");
}

TEST_F(ReportRows, ACalculatedColumnReadsTheRowsFields) {
  IterReportDesign* d = design({I::AllProjectIter, I::AccountsByProjectIter},
                               {{A::Name, "Name"},
                                {A::Calculated, "Left", 0, 0, "#[C,0]-#[D,0]"},
                                // Full Name: only the account rows have one.
                                {A::Calculated, "Who", 0, 0, "#[17,0]"}});
  DesignTable table(*d, params);
  const std::vector<PassRow> rows = readPass(*table.provider);
  ASSERT_GE(rows.size(), 3u);
  // Alpha: planned 28 h, actual 19 h.
  EXPECT_EQ(rows[1].texts, (std::vector<std::string>{"Alpha", "9:00", ""}));
  // amy's share of Alpha: planned 24 h, actual 18 h.
  EXPECT_EQ(rows[2].texts, (std::vector<std::string>{"amy", "6:00", "Amy Archer"}));
  EXPECT_EQ(rows[1].cells[1].fValue.getType(), T::Duration);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ReportRows, AFormulaErrorIsShownOncePerPassAndItsCellsStayEmpty) {
  IterReportDesign* d =
      design({I::AllProjectIter, I::TaskIter}, {{A::Name, "Name"}, {A::Calculated, "Bad", 0, 0, "#[C,0]-Nonsense"}});
  // A bad filter in the same pass adds no second message.
  DesignTable table(*d, params, "Nonsense2 > 1");
  for (int pass = 1; pass <= 2; ++pass) {
    const std::vector<PassRow> rows = readPass(*table.provider);
    ASSERT_EQ(rows.size(), 15u);  // every row stays
    for (const PassRow& r : rows) {
      if (r.texts[0].rfind("Total: ", 0) != 0) { EXPECT_EQ(r.texts[1], "") << r.texts[0]; }
    }
    EXPECT_EQ(rows[2].texts[0], "Alpha");
    ASSERT_EQ(prompts.messages.size(), std::size_t(pass));
  }
  EXPECT_EQ(prompts.messages[0].rfind("Error evaluating formula Planned_Effort-Nonsense\n", 0), 0u)
      << prompts.messages[0];
  // The filter's own message when the columns are sound.
  prompts.messages.clear();
  IterReportDesign* plain = design({I::AllProjectIter}, {{A::Name, "Name"}});
  DesignTable filtered(*plain, params, "Nonsense2 > 1");
  EXPECT_EQ(readPass(*filtered.provider).size(), 5u);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].rfind("Error evaluating filter formula Nonsense2 > 1\n", 0), 0u);
}

TEST_F(ReportRows, TheFilterKeepsMatchesAndRowsWithoutTheValue) {
  IterReportDesign* d =
      design({I::AllProjectIter, I::TaskIter, I::TodosByTaskIter}, {{A::Name, "Name"}, {A::FullName, "Full"}});
  DesignTable table(*d, params, "Full_Name = \"Amy Archer\"");
  const std::vector<std::string> kept = firstCells(readPass(*table.provider));
  // Projects and tasks have no full name and stay; of the to-dos only amy's.
  const std::vector<std::string> expected = {"Org Plan", "Kick-off", "Alpha",  "Design", "amy",    "Sketch",
                                             "amy",      "Review",   "Build",  "Beta",   "Survey", "Report",
                                             "Gamma",    "Archive",  "Boxes",  "Labels", "Total: "};
  EXPECT_EQ(kept, expected);
  EXPECT_TRUE(prompts.messages.empty());
  // Totals count only the rows the filter keeps.
  IterReportDesign* efforts = design({I::AllProjectIter}, {{A::Name, "Name"}, {A::PlannedEffort, "Planned"}});
  DesignTable none(*efforts, params, "0");
  const std::vector<PassRow> rows = readPass(*none.provider);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].texts, (std::vector<std::string>{"Total: ", ""}));
}

TEST_F(ReportRows, AFilterNamesACalculatedColumnByItsCaption) {
  IterReportDesign* d = design({I::AllProjectIter}, {{A::Name, "Name"},
                                                     {A::Calculated, " Left over ", 0, 0, "#[C,0]-#[D,0]"},
                                                     // A field's name stays the field's.
                                                     {A::Calculated, "Planned Effort", 0, 0, "#[D,0]"}});
  DesignTable table(*d, params, "Left_over > \"5h\"");
  EXPECT_EQ(table.columns[1].fIdentifier, "Left_over");
  EXPECT_EQ(table.columns[2].fIdentifier, "");
  // Alpha has 9 hours left, Beta 5, Gamma and Org Plan none.
  EXPECT_EQ(firstCells(readPass(*table.provider)), (std::vector<std::string>{"Alpha", "Total: "}));
  EXPECT_TRUE(prompts.messages.empty());
  // The column captioned like a field does not stand for it.
  DesignTable byField(*d, params, "Planned_Effort > \"1h\"");
  EXPECT_EQ(readPass(*byField.provider).size(), 5u);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_NE(prompts.messages[0].find("Planned_Effort"), std::string::npos);
}

TEST_F(ReportRows, FilterValuesByColumnIdentifier) {
  std::vector<RepIterColumnDesign> columns(4);
  for (int i = 0; i < 3; ++i) columns[i].fIdentifier = "Km";
  columns[3].fIdentifier = "Name";
  const auto row = [](PolyVar a, PolyVar b, PolyVar c, const char* name) {
    TableRow r(4);
    r[0].fValue = a;
    r[1].fValue = b;
    r[2].fValue = c;
    r[3].fValue = PolyVar(name);
    return r;
  };
  // A field over three periods: the last usable value counts.
  const TableRow spread = row(PolyVar(1), PolyVar(), PolyVar(3), "Design");
  const TableRow empty = row(PolyVar(), PolyVar(), PolyVar(), "Build");
  struct Case {
    const char* filter;
    const TableRow* row;
    bool kept;
  };
  const Case cases[] = {
      {"", &spread, true},
      {"Km = 3", &spread, true},
      {"Km = 1", &spread, false},
      {"Km > 2 and Name = \"Design\"", &spread, true},
      {"Km = 1", &empty, true},  // no value to compare: the row stays
      {"Name = \"Design\"", &empty, false},
  };
  for (const Case& c : cases) EXPECT_EQ(reportFilterKeepsRow(c.filter, columns, *c.row), c.kept) << c.filter;
  // Names are the columns' identifiers, letter case and all.
  EXPECT_THROW(reportFilterKeepsRow("km = 3", columns, spread), Vexil::Vsl::VslException);
  // A result that is no number is a formula error too.
  EXPECT_THROW(reportFilterKeepsRow("Name", columns, spread), Vexil::Vsl::VslException);
}

// A root level giving the fixture's Alpha once, whose "Name" is a number
// that does not fit 32 bits.
class WideNumberLevel final : public RepIterClass {
public:
  explicit WideNumberLevel(Object* object) : fObject(object) {}
  IterPos* createIterPos(Object*, std::int32_t) override {
    fGiven = false;
    return new IterPos;
  }
  bool next(Object*& out, IterPos* pos, std::int32_t&) override {
    if (fGiven) return false;
    fGiven = true;
    pos->fObject = out = fObject;
    return true;
  }
  bool getFieldValue(Object*, const ValueDescr& descr, PrintableValue& value) override {
    if (descr.fAttrib != ReportAttrib::Name) return false;
    value.fValue = PolyVar(5000000000LL);
    return true;
  }
  bool filterRow(const std::string& filter, const std::vector<RepIterColumnDesign>& columns,
                 std::vector<TblCellValue>& row) override {
    return reportFilterKeepsRow(filter, columns, row);
  }
  void getImage(Object*, TblCellValue&) override {}

private:
  Object* fObject;
  bool fGiven = false;
};

TEST_F(ReportRows, AWideIntegerReachesAFormulaAsAFloat) {
  WideNumberLevel root(f.alpha);
  std::vector<RepIterColumnDesign> columns(1);
  columns[0].fAttrib = A::Calculated;
  // Formula identifiers name fields whatever their letter case.
  columns[0].fFormula = "NAME + 1";
  TableHeader header;
  IterReportProvider provider(*f.effortByWeek, root, columns, header, "");
  const std::vector<PassRow> rows = readPass(provider);
  ASSERT_GE(rows.size(), 1u);
  EXPECT_EQ(rows[0].cells[0].fValue.getType(), T::Double);
  EXPECT_EQ(rows[0].cells[0].fValue.toDouble(), 5000000001.0);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(ReportRows, AFilterGivingNoNumberIsShownOnceAndKeepsTheRows) {
  IterReportDesign* d = design({I::AllProjectIter, I::TaskIter}, {{A::Name, "Name"}, {A::PlannedStart, "Start"}});
  for (const char* filter : {"Name", "Planned_Start"}) {
    SCOPED_TRACE(filter);
    prompts.messages.clear();
    DesignTable table(*d, params, filter);
    EXPECT_EQ(readPass(*table.provider).size(), 15u);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].rfind(std::string("Error evaluating filter formula ") + filter + "\n", 0), 0u);
  }
}

// The filter asking for cells one by one reaches the whole row's verdict
// and reads only the columns its formula names, the last usable one first.
TEST_F(ReportRows, TheFilterOverCellsOnDemandJudgesAsOverTheWholeRow) {
  std::vector<RepIterColumnDesign> columns(5);
  for (int i = 0; i < 3; ++i) columns[i].fIdentifier = "Km";
  columns[3].fIdentifier = "Name";
  columns[4].fIdentifier = "Note";
  // Km over three periods, Name, Note.
  const auto row = [](std::initializer_list<PolyVar> values) {
    TableRow r;
    for (const PolyVar& v : values) r.emplace_back().fValue = v;
    return r;
  };
  const PolyVar none;
  const TableRow spread = row({PolyVar(1), none, PolyVar(3), PolyVar("Design"), PolyVar("note")});
  const TableRow firstOnly = row({PolyVar(1), none, none, PolyVar("Build"), PolyVar("note")});
  const TableRow empty = row({none, none, none, PolyVar("Build"), PolyVar("note")});
  struct Case {
    const char* filter;
    const TableRow* row;
    std::vector<std::size_t> read;  // the columns asked, in order
  };
  const Case cases[] = {
      {"", &spread, {}},
      {"Km = 3", &spread, {2}},
      {"Km = 1", &spread, {2}},
      {"Km = 1", &firstOnly, {2, 1, 0}},
      {"Km > 2 and Name = \"Design\"", &spread, {2, 3}},
      {"Km = 1", &empty, {2, 1, 0}},  // no value: the row stays
      {"Name = \"Design\"", &empty, {3}},
      {"Name = \"Build\" and Km = 1 or 1", &firstOnly, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    ReportRowFilter filter(c.filter, columns);
    std::vector<std::size_t> read;
    const std::optional<bool> kept = filter.keepsRow([&](std::size_t i) -> const PolyVar& {
      read.push_back(i);
      return (*c.row)[i].fValue;
    });
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(*kept, reportFilterKeepsRow(c.filter, columns, *c.row));
    EXPECT_EQ(read, c.read);
  }
  // A formula that fails gives no verdict: the whole row's filter raises
  // its error (a method of a column's value fails there alone).
  for (const char* bad : {"km = 3", "Name", "Note.Length > 1"}) {
    SCOPED_TRACE(bad);
    ReportRowFilter filter(bad, columns);
    EXPECT_FALSE(filter.keepsRow([&](std::size_t i) -> const PolyVar& { return spread[i].fValue; }).has_value());
    EXPECT_ANY_THROW(reportFilterKeepsRow(bad, columns, spread));
  }
}

// The filter needs only some cells, yet formula errors come as when every
// cell is filled first: in column order, before the filter's own, and also
// from rows the filter drops.
TEST_F(ReportRows, FormulaErrorsComeInColumnOrderWhateverTheFilterReads) {
  IterReportDesign* d = design({I::AllProjectIter, I::TaskIter}, {{A::Name, "Name"},
                                                                  {A::Calculated, "First", 0, 0, "#[C,0]-Nonsense"},
                                                                  {A::Calculated, "Second", 0, 0, "#[C,0]-Other"}});
  DesignTable byLater(*d, params, "Second > \"1h\"");
  EXPECT_EQ(readPass(*byLater.provider).size(), 15u);
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].rfind("Error evaluating formula Planned_Effort-Nonsense\n", 0), 0u)
      << prompts.messages[0];
  prompts.messages.clear();
  DesignTable dropsAll(*d, params, "Name = \"none\"");
  EXPECT_EQ(firstCells(readPass(*dropsAll.provider)), (std::vector<std::string>{"Total: "}));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].rfind("Error evaluating formula Planned_Effort-Nonsense\n", 0), 0u)
      << prompts.messages[0];
}

// Rows of one level show one icon: they share its pixels instead of holding
// a copy each, and the pixels are the level's icon.
TEST_F(ReportRows, RowsWithTheSameIconShareItsPixels) {
  IterReportDesign* d = design({I::AllProjectIter, I::TaskIter}, {{A::Name, "Name"}});
  DesignTable table(*d, params, "");
  const std::vector<PassRow> rows = readPass(*table.provider);
  // Projects at indent 0, tasks below.
  std::map<bool, const uchar*> bitsOfLevel;
  std::map<bool, QImage> iconOfLevel;
  for (std::int16_t level : {I::AllProjectIter, I::TaskIter}) {
    QImage icon;
    static_cast<BaseRepIter*>(iterClassAt(static_cast<std::uint16_t>(level)))->drawIcon(icon);
    iconOfLevel[level == I::TaskIter] = icon;
  }
  int checked = 0;
  for (const PassRow& r : rows) {
    if (r.texts[0].rfind("Total: ", 0) == 0) continue;
    SCOPED_TRACE(r.texts[0]);
    const Ui::Bitmap* bitmap = r.cells[0].bitmap();
    ASSERT_NE(bitmap, nullptr);
    const QImage& image = bitmap->image();
    EXPECT_EQ(image, iconOfLevel[r.indent > 0]);
    const auto [known, first] = bitsOfLevel.emplace(r.indent > 0, image.constBits());
    if (!first) {
      EXPECT_EQ(image.constBits(), known->second);
      ++checked;
    }
  }
  EXPECT_GE(checked, 10);
}

TEST_F(ReportRows, AResetInTheMiddleOfAPassStartsOver) {
  IterReportDesign* d = design({I::AllProjectIter, I::TaskIter}, {{A::Name, "Name"}, {A::PlannedEffort, "Planned"}});
  DesignTable table(*d, params);
  const std::vector<PassRow> whole = readPass(*table.provider);
  EXPECT_EQ(readPass(*table.provider, 6).size(), 6u);
  const std::vector<PassRow> again = readPass(*table.provider);
  ASSERT_EQ(again.size(), whole.size());
  for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(again[i].texts, whole[i].texts) << i;
  EXPECT_EQ(again.back().texts[1], "37:00");
}

}  // namespace
}  // namespace ReportTest
