// A member's week in the timesheet view and its CSV export: the export
// counts its weeks as the view does, so every hour the view shows is
// exported, with the project's whole name, and the user is told where the
// file went.
#include <fstream>
#include <sstream>

#include "DisplayOptions.h"
#include "ProfileOptions.h"
#include "TimesheetCsvExport.h"
#include "TimesheetFixture.h"
#include "Ui/Timer.h"

namespace TimesheetTest {
namespace {

class TeamWeekTimesheet : public TimesheetFixture {
protected:
  std::string exportShownWeek(T_TimesheetViewForm& view, const std::string& file) {
    whenShown(exportDialog.get(), [&] {
      note = exportDialog->Label4->text().toStdString();
      exportDialog->grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/team_week_export_dialog.png");
      exportDialog->FileNameCtrl->setText(QString::fromStdString(file));
      exportDialog->OverwriteBtn->setChecked(true);
      exportDialog->IgnoreExportedFlagCtrl->setChecked(true);  // each case exports afresh
      exportDialog->Button2->click();
    });
    view.ExportToCSVActionExecute();
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
  std::string note;
};

TEST_F(TeamWeekTimesheet, TheExportHoldsEveryHourOfTheShownWeek) {
  // The file's weeks are Monday weeks whatever the user's: each one holding
  // a shown day is written whole, WEEKEND its Sunday.
  const std::string lastWeek = R"("9/3/2025","0","0","0","0","0","0","120",)";
  const std::string shownMonday = R"("16/3/2025","240","0","0","0","0","60","180",)";
  struct Case {
    int firstDay;  // 0 Monday ... 6 Sunday
    int shownFirst;  // the view's first day, from Monday 10 March
    std::vector<std::string> weeks;
  };
  // 2 h on Sunday 9 March, 4 h on Monday 10, 1 h on Saturday 15, 3 h on Sunday 16.
  const Case cases[] = {
      {0, 0, {shownMonday}},
      {6, -1, {lastWeek, shownMonday}},
      {5, -2, {lastWeek, shownMonday}},
  };
  inBlock([&] { p->setName("Office Move 2025"); });
  book(e1, monday - GTimeDuration::days(1), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(2)));
  book(e1, monday, kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(4)));
  book(e1, monday + GTimeDuration::days(5), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(1)));
  book(e1, monday + GTimeDuration::days(6), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(3)));
  logIn(b->getId());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstDay);
    facts.firstDayOfWeek = c.firstDay;
    Ui::ScopedLocaleFacts pinned(facts);
    auto view = openTimesheet();
    ASSERT_EQ(view->weekStart().dayNumber(), monday.dayNumber() + c.shownFirst);
    messages.clear();
    const std::string file = dir.path("week" + std::to_string(c.firstDay) + ".csv");
    const std::vector<std::string> written = lines(exportShownWeek(*view, file));
    EXPECT_EQ(note, "Note: weeks start on Monday");
    std::vector<std::string> e1Lines;
    for (const std::string& l : written)
      if (l.find(AppLogic::encodeShortId(t1->getId())) != std::string::npos) e1Lines.push_back(l);
    ASSERT_EQ(e1Lines.size(), c.weeks.size());
    for (std::size_t i = 0; i < e1Lines.size(); ++i) {
      EXPECT_EQ(e1Lines[i].rfind(R"("Office M",)", 0), 0u) << e1Lines[i];
      EXPECT_NE(e1Lines[i].find(c.weeks[i]), std::string::npos) << e1Lines[i];
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"The timesheets were exported to " + file + "."}));
  }
}

// A member's own week after the manager approved one of two booked days:
// the day still waiting shows in the need-to-be-approved colour, the
// approved one in the row's plain colour. The manager's change leaves the
// row unread, and an unread row takes the unread font in every cell, so the
// two days look alike until the member has had the row selected for the
// mark-read time.
TEST_F(TeamWeekTimesheet, PendingAndApprovedDaysDifferOnceTheRowIsRead) {
  constexpr std::uint32_t kWaiting = 0x0000FF, kUnread = 0xFF0000;
  inBlock([&] {
    root->profileOptions()->todoListOptions()->setApprovalColour(kWaiting);
    root->displayOptions()->changedItemFont().colour = kUnread;
  });
  facts.firstDayOfWeek = 0;
  Ui::ScopedLocaleFacts pinned(facts);
  logIn(b->getId());
  book(e1, monday, kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(4)));
  book(e1, monday + GTimeDuration::days(1), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(2)));
  inBlock([&] {
    e1->approveTimesheet(monday.dayNumber());
    e1->setChanged();  // as the manager's approval leaves it
  });
  ASSERT_TRUE(e1->isTimesheetDayPending(monday.dayNumber() + 1));
  ASSERT_FALSE(e1->isTimesheetDayPending(monday.dayNumber()));
  auto view = openTimesheet();
  ASSERT_EQ(view->weekStart().dayNumber(), monday.dayNumber());
  const auto colourOf = [&](int column) {
    CombiGridItem::fieldattribute a;
    CombiGridItem* row = rowOf(*view, e1->getId());
    if (!row || !row->getFieldAttribute(column, a)) return row ? row->fFontColor : 0xFFFFFFFFu;
    return a.fontColor;
  };
  const int approved = TodoViews::tsFirstDay, pending = approved + 1;
  EXPECT_EQ(colourOf(approved), kUnread);
  EXPECT_EQ(colourOf(pending), kUnread);

  focus(*view, e1->getId(), approved);
  ASSERT_TRUE(view->ChangeTimer->enabled());
  view->ChangeTimer->fire();
  ASSERT_FALSE(e1->isChanged());
  EXPECT_EQ(colourOf(pending), kWaiting);
  EXPECT_NE(colourOf(approved), kWaiting);
  EXPECT_NE(colourOf(approved), kUnread);
}

}  // namespace
}  // namespace TimesheetTest
