// The figures a manager approves and exports: no approved hour is counted
// twice whatever approve actions are pressed in whatever order, figures an
// older version counted twice are found and put right by Approve Task, every
// booked hour is exported exactly once (also hours outside the to-do's
// planned weeks), each day column names its own date's day, and a value
// dropped off-line is not passed over in silence.
#include <QDate>
#include <QPixmap>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "CsvFields.h"
#include "SynchroLogic.h"
#include "TimesheetCsvExport.h"
#include "TimesheetFixture.h"
#include "TimesheetModelAccess.h"
#include "Ui/DateTimePicker.h"
#include "Ui/PanelControls.h"
#include "_SyncClntTrnsMngr.h"

namespace timesheet_figures_tests {

using namespace TimesheetTest;
using namespace TodoViews;
using Vexil::Containers::PolyVar;

class TimesheetFigures : public TimesheetFixture {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    // Approving reads the day's hours through the client's own access.
    TimesheetAccess::install(&access);
    writableTasks = {t1->getId(), t2->getId(), t3->getId()};
  }
  void TearDown() override {
    TimesheetAccess::install(nullptr);
    TimesheetFixture::TearDown();
  }
  void bookHours(TodoElem* e, const GDateTime& day, int hours) {
    book(e, day, kStandard, PolyVar(GTimeDuration::hours(hours)));
  }
  // A's approvals view.
  std::unique_ptr<TApprovalsForm> openAsApprover() {
    logIn(a->getId());
    return openApprovals();
  }
  static std::string hintOf(const TTodoAndTimesheetBaseForm& view) {
    return view.EmptyHint->isHidden() ? std::string() : view.EmptyHint->text().toStdString();
  }
  AppLogic::TimesheetModelAccess access;
};

// ---- approving ----

enum class Press { Week, MondayDay, MondayEntry, Task };

struct PressCase {
  const char* name;
  std::vector<Press> presses;
};

void PrintTo(const PressCase& c, std::ostream* out) { *out << c.name; }

class ApprovalPresses : public TimesheetFigures, public ::testing::WithParamInterface<PressCase> {};

// B books 2 h on Monday and 3 h on Tuesday; A presses the approve actions
// in the approvals view. After every press the booked and the approved
// hours add up to the 5 h booked, booked never below zero; in the end all
// 5 h are approved.
TEST_P(ApprovalPresses, NoHourIsApprovedTwice) {
  bookHours(e1, monday, 2);
  bookHours(e1, monday + GTimeDuration::days(1), 3);
  auto view = openAsApprover();
  ASSERT_NE(rowOf(*view, e1->getId()), nullptr);
  for (Press press : GetParam().presses) {
    switch (press) {
      case Press::Week:
        focus(*view, e1->getId(), apToDate);
        view->ApproveWeekActionExecute();
        break;
      case Press::MondayDay:
        focus(*view, e1->getId(), apFirstDay);
        view->ApproveDayActionExecute();
        break;
      case Press::MondayEntry:
        focus(*view, e1->getId(), apFirstDay);
        view->ApproveEntryActionExecute();
        break;
      case Press::Task:
        focus(*view, e1->getId(), apToDate);
        view->ApproveTaskActionExecute();
        break;
    }
    const GTimeDuration toDate = e1->getToDateEffort().getDuration(), booked = e1->bookedEffort().getDuration();
    EXPECT_GE(booked, GTimeDuration()) << "press " << int(press);
    EXPECT_EQ(toDate + booked, GTimeDuration::hours(5)) << "press " << int(press);
  }
  EXPECT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration::hours(5));
  EXPECT_EQ(e1->bookedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(t1->todoList()->actualEffort().getDuration(), GTimeDuration::hours(5));
  EXPECT_EQ(e1->timesheetTimeCountedTwice(), GTimeDuration());
}

INSTANTIATE_TEST_SUITE_P(
    Orders, ApprovalPresses,
    ::testing::Values(PressCase{"WeekThreeTimes", {Press::Week, Press::Week, Press::Week}},
                      PressCase{"DayAndEntryOnAnApprovedDay", {Press::Week, Press::MondayDay, Press::MondayEntry}},
                      PressCase{"TaskAfterWeekThenWeekAgain", {Press::Week, Press::Task, Press::Week}},
                      PressCase{"DayTwiceThenTaskThenWeek",
                                {Press::MondayDay, Press::MondayDay, Press::Task, Press::Week}}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return std::string(info.param.name); });

// Figures counted twice, as an older version's second approval of a day
// left them: here the model is driven directly, Monday entered again after
// its approval (no view lets an approved day be entered) and approved once
// more. The approvals view finds them (the hint line, To Date on yellow);
// Approve Task puts To Date right again and the hint goes.
TEST_F(TimesheetFigures, FiguresCountedTwiceAreFoundAndApproveTaskMendsThem) {
  const GDateTime tuesday = monday + GTimeDuration::days(1);
  bookHours(e1, monday, 2);
  bookHours(e1, tuesday, 3);
  inBlock([&] { e1->approveTimesheet(monday.dayNumber()); });
  bookHours(e1, monday, 2);  // the same value again: Monday waits once more
  inBlock([&] { e1->approveTimesheet(monday.dayNumber()); });
  ASSERT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration::hours(4));
  ASSERT_EQ(e1->bookedEffort().getDuration(), GTimeDuration::hours(1));
  EXPECT_EQ(e1->timesheetTimeCountedTwice(), GTimeDuration::hours(2));
  EXPECT_EQ(e2->timesheetTimeCountedTwice(), GTimeDuration()) << "no timesheet";

  auto view = openAsApprover();
  EXPECT_EQ(hintOf(*view), countedTwiceHint(1));
  CombiGridItem::fieldattribute toDate;
  ASSERT_TRUE(rowOf(*view, e1->getId())->getFieldAttribute(apToDate, toDate));
  EXPECT_EQ(toDate.backColor, Ui::Colors::clYellow);
  view->resize(1100, 300);
  EXPECT_TRUE(view->grab().save(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/timesheet_figures_counted_twice.png"));

  focus(*view, e1->getId(), apToDate);
  view->ApproveTaskActionExecute();
  EXPECT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration::hours(5));
  EXPECT_EQ(e1->bookedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(e1->timesheetTimeCountedTwice(), GTimeDuration());
  view->RefreshActionExecute();
  EXPECT_EQ(hintOf(*view), "");
}

// ---- the CSV ----

// Two weeks exported from B's timesheet. Build is planned from Monday 17
// March, 08:00; B booked 3 h the day before. Test was closed on Friday 7
// March; B booked on it after that, in both weeks. Each hour goes out once,
// in its own week; a second export of the same weeks writes none of them
// again.
TEST_F(TimesheetFigures, HoursBeforeTheStartAndAfterTheEndAreExportedOnce) {
  const GDateTime nextMonday = monday + GTimeDuration::days(7);
  inBlock([&] { t1->setPlannedDates(nextMonday + GTimeDuration::hours(8), nextMonday + GTimeDuration::days(4)); });
  bookHours(e1, nextMonday - GTimeDuration::days(1), 3);  // Sunday 16
  bookHours(e1, nextMonday, 4);
  bookHours(e2, monday + GTimeDuration::days(1), 2);  // Tuesday 11
  bookHours(e2, nextMonday + GTimeDuration::days(1), 1);
  setState(t2, sDone);  // actual end Friday 7 March
  logIn(b->getId());
  auto view = openTimesheet();
  const std::string file = dir.path("two_weeks.csv");
  const auto exportWeeks = [&](bool append) {
    whenShown(exportDialog.get(), [&] {
      exportDialog->ToDateCtrl->setDate(QDate(2025, 3, 23));
      exportDialog->FileNameCtrl->setText(QString::fromStdString(file));
      (append ? exportDialog->AppendBtn : exportDialog->OverwriteBtn)->setChecked(true);
      exportDialog->IgnoreExportedFlagCtrl->setChecked(false);
      exportDialog->Button2->click();
    });
    view->ExportToCSVActionExecute();
  };
  exportWeeks(false);
  exportWeeks(true);

  // task + WEEKEND + day -> minutes, and the (task, week) lines written.
  std::map<std::string, std::string> minutes;
  std::multiset<std::string> lines;
  const std::map<std::string, std::string> tasks{{AppLogic::encodeShortId(t1->getId()), "Build"},
                                                 {AppLogic::encodeShortId(t2->getId()), "Test"}};
  std::ifstream in(file, std::ios::binary);
  for (std::string l; std::getline(in, l);) {
    const std::vector<std::string> f = TodoViewTest::csvFields(l);
    if (f.size() != 17 || !tasks.count(f[1])) continue;
    const std::string task = tasks.at(f[1]);
    lines.insert(task + " " + f[3]);
    for (int k = 0; k < 7; ++k)
      if (f[std::size_t(4 + k)] != "0") minutes[task + " " + f[3] + " " + std::to_string(k)] = f[std::size_t(4 + k)];
  }
  EXPECT_EQ(lines, (std::multiset<std::string>{"Build 16/3/2025", "Build 23/3/2025", "Test 16/3/2025",
                                                "Test 23/3/2025"}));
  const std::map<std::string, std::string> expected{{"Build 16/3/2025 6", "180"},
                                                    {"Build 23/3/2025 0", "240"},
                                                    {"Test 16/3/2025 1", "120"},
                                                    {"Test 23/3/2025 1", "60"}};
  EXPECT_EQ(minutes, expected);
}

// ---- day headers ----

struct HeaderCase {
  const char* name;
  int savedFirstDay;  // the week's first day when the desktop was saved (0 Monday ... 6 Sunday)
  int firstDay;       // and now
  std::vector<std::string> names;  // Sunday first
  std::vector<std::string> headers;
  std::int32_t weekStartFromMonday;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

class DayHeaders : public TimesheetFigures, public ::testing::WithParamInterface<HeaderCase> {
protected:
  static std::vector<std::string> dayHeaders(const TTodoAndTimesheetBaseForm& view, int firstColumn) {
    std::vector<std::string> out(7);
    for (const CombiGrid::ColState& c : view.grid()->fShownCols)
      if (c.field >= firstColumn && c.field < firstColumn + 7) out[std::size_t(c.field - firstColumn)] = c.caption;
    return out;
  }
};

// A desktop saved in one locale, restored in another: the timesheet's and
// the approvals view's day columns name the days of the dates they show,
// and the weekend shading falls on the Saturday and Sunday columns.
TEST_P(DayHeaders, EachDayColumnNamesItsOwnDate) {
  const HeaderCase& c = GetParam();
  bookHours(e1, monday, 2);
  TodoAndTimesheetFormDisplayOptions *savedSheet = nullptr, *savedApprovals = nullptr;
  {
    facts.firstDayOfWeek = c.savedFirstDay;
    Ui::ScopedLocaleFacts pinned(facts);
    logIn(b->getId());
    auto sheet = openTimesheet();
    inBlock([&] { savedSheet = sheet->saveDesktopState(*root->profileDesktop()); });
    auto approvals = openAsApprover();
    inBlock([&] { savedApprovals = approvals->saveDesktopState(*root->profileDesktop()); });
  }
  facts.firstDayOfWeek = c.firstDay;
  for (int i = 0; i < 7; ++i) facts.shortDayNames[std::size_t(i)] = c.names[std::size_t(i)];
  Ui::ScopedLocaleFacts pinned(facts);

  logIn(b->getId());
  auto sheet = std::make_unique<T_TimesheetViewForm>(dynamic_cast<TimesheetFormDisplayOptions2*>(savedSheet),
                                                     services());
  wire(*sheet);
  ASSERT_FALSE(sheet->restoreFailed());
  sheet->firstPaint();
  EXPECT_EQ(sheet->weekStart().dayNumber(), monday.dayNumber() + c.weekStartFromMonday);
  EXPECT_EQ(dayHeaders(*sheet, tsFirstDay), c.headers);
  CombiGridItem* row = rowOf(*sheet, e1->getId());
  ASSERT_NE(row, nullptr);
  std::vector<std::string> shaded;
  for (int k = 0; k < 7; ++k) {
    CombiGridItem::fieldattribute a;
    if (row->getFieldAttribute(tsFirstDay + k, a) && a.backColor == Ui::Colors::cl3DLight)
      shaded.push_back(c.headers[std::size_t(k)]);
  }
  EXPECT_EQ(shaded.size(), 2u);
  for (const std::string& day : shaded) EXPECT_TRUE(day == c.names[0] || day == c.names[6]) << day;

  logIn(a->getId());
  auto approvals = std::make_unique<TApprovalsForm>(dynamic_cast<ApprovalsFormDisplayOptions*>(savedApprovals),
                                                    services());
  approvals->firstPaint();
  EXPECT_EQ(dayHeaders(*approvals, apFirstDay), c.headers);
}

const std::vector<std::string> kGerman{"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
const std::vector<std::string> kEnglish{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

INSTANTIATE_TEST_SUITE_P(
    Locales, DayHeaders,
    ::testing::Values(HeaderCase{"SundayFirstSavedMondayFirstShown", 6, 0, kGerman,
                                 {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}, 0},
                      HeaderCase{"MondayFirstSavedSundayFirstShown", 0, 6, kEnglish,
                                 {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}, -1}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// A refresh that comes before the view was first painted (a view restored
// behind others, Refresh All) fills it for the shown week.
TEST_F(TimesheetFigures, ARefreshBeforeTheFirstPaintShowsTheWeek) {
  bookHours(e1, monday, 2);
  logIn(a->getId());
  auto view = std::make_unique<TApprovalsForm>(services());
  ASSERT_EQ(view->WdatePanel->caption().toStdString(), "...");
  view->refresh();
  EXPECT_EQ(view->WdatePanel->caption().toStdString(), "10/3/2025 - 16/3/2025");
  CombiGridItem* row = rowOf(*view, e1->getId());
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->fCells[apFirstDay].text, "2h");
}

// ---- off-line ----

// The commit of a typed day value finds the client working off-line.
class OfflineCommit : public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  OfflineCommit() { Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().attach(this); }
  void onSyncEvent(std::uint8_t code) override {
    if (code == Vexil::Sync::EVC_SYNC_BLOCK_END) throw AppLogic::SynchroLogic::WorkingOffline();
  }
};

TEST_F(TimesheetFigures, AValueTypedWhileWorkingOfflineIsToldNotStored) {
  logIn(b->getId());
  auto view = openTimesheet();
  CombiGridItem* row = rowOf(*view, e1->getId());
  ASSERT_NE(row, nullptr);
  messages.clear();
  {
    OfflineCommit offline;
    view->grid()->onCellChanged(row, tsFirstDay, 0, "1");
  }
  EXPECT_EQ(messages, std::vector<std::string>{kTypedValueNotStored});
  EXPECT_EQ(hoursOn(e1, monday), GTimeDuration());
  EXPECT_EQ(rowOf(*view, e1->getId())->fCells[tsFirstDay].text, "0h");
}

}  // namespace timesheet_figures_tests
