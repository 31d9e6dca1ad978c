// A member's week in the timesheet view and its CSV export: the export
// counts its weeks as the view does, so every hour the view shows is
// exported, with the project's whole name, and the user is told where the
// file went.
#include <fstream>
#include <sstream>

#include "TimesheetCsvExport.h"
#include "TimesheetFixture.h"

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
  struct Case {
    int firstDay;  // 0 Monday ... 6 Sunday
    int shownFirst;  // the view's first day, from Monday 10 March
    const char* weekEnd;
    const char* dayColumns;  // MONDAY ... SUNDAY in minutes
    const char* note;
  };
  // 2 h on Sunday 9 March, 4 h on Monday 10, 1 h on Saturday 15, 3 h on Sunday 16.
  const Case cases[] = {
      {0, 0, "16/3/2025", R"("240","0","0","0","0","60","180")", "Note: weeks start on Monday"},
      {6, -1, "15/3/2025", R"("240","0","0","0","0","60","120")", "Note: weeks start on Sunday"},
      {5, -2, "14/3/2025", R"("240","0","0","0","0","0","120")", "Note: weeks start on Saturday"},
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
    EXPECT_EQ(note, c.note);
    std::string e1Line;
    for (const std::string& l : written)
      if (l.find(AppLogic::encodeShortId(t1->getId())) != std::string::npos) e1Line = l;
    EXPECT_EQ(e1Line.rfind(R"("Office Move 2025",)", 0), 0u) << e1Line;
    EXPECT_NE(e1Line.find(std::string(",\"") + c.weekEnd + "\"," + c.dayColumns + ","), std::string::npos) << e1Line;
    EXPECT_EQ(messages, (std::vector<std::string>{"The timesheets were exported to " + file + "."}));
  }
}

}  // namespace
}  // namespace TimesheetTest
