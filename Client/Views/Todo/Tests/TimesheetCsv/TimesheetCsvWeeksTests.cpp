// The timesheet view's CSV export under users whose weeks start on
// different days: the file's weeks are Monday weeks, so exports of the
// shown week made in either order write every hour exactly once, and
// APPROVE tells whether the week's Monday is approved.
#include <fstream>
#include <map>
#include <sstream>

#include "CsvFields.h"
#include "TimesheetCsvExport.h"
#include "TimesheetFixture.h"

namespace TimesheetTest {
namespace {

using TodoViewTest::csvFields;

class TimesheetCsvWeeks : public TimesheetFixture, public ::testing::WithParamInterface<bool> {
protected:
  void SetUp() override {
    TimesheetFixture::SetUp();
    // 2 h on Sunday 9 March, 4 h on Monday 10 (approved), 3 h on Tuesday,
    // 1 h on Saturday 15, 3 h on Sunday 16.
    const std::pair<int, int> booked[] = {{-1, 2}, {0, 4}, {1, 3}, {5, 1}, {6, 3}};
    for (const auto& [day, hours] : booked)
      book(e1, monday + GTimeDuration::days(day), kStandard, Vexil::Containers::PolyVar(GTimeDuration::hours(hours)));
    inBlock([&] { e1->approveTimesheet(monday.dayNumber()); });
    logIn(b->getId());
  }
  // The shown week exported as a user whose weeks start on `firstDay`
  // (0 Monday ... 6 Sunday), exported marks heeded; e1's lines.
  std::vector<std::vector<std::string>> exportShownWeek(int firstDay) {
    facts.firstDayOfWeek = firstDay;
    Ui::ScopedLocaleFacts pinned(facts);
    auto view = openTimesheet();
    const std::string file = dir.path("week" + std::to_string(firstDay) + ".csv");
    whenShown(exportDialog.get(), [&] {
      exportDialog->FileNameCtrl->setText(QString::fromStdString(file));
      exportDialog->OverwriteBtn->setChecked(true);
      exportDialog->IgnoreExportedFlagCtrl->setChecked(false);
      exportDialog->Button2->click();
    });
    view->ExportToCSVActionExecute();
    std::ifstream in(file, std::ios::binary);
    std::vector<std::vector<std::string>> out;
    for (std::string l; std::getline(in, l);)
      if (l.find(AppLogic::encodeShortId(t1->getId())) != std::string::npos) out.push_back(csvFields(l));
    return out;
  }
};

TEST_P(TimesheetCsvWeeks, EveryHourIsExportedOnceWhateverTheWeeksStartOn) {
  const int first = GetParam() ? 6 : 0, second = GetParam() ? 0 : 6;
  std::vector<std::vector<std::string>> all = exportShownWeek(first);
  for (auto& line : exportShownWeek(second)) all.push_back(line);

  // WEEKEND and a day column -> minutes, every day once; APPROVE per week.
  std::map<std::string, std::string> minutes, approve;
  for (const auto& f : all) {
    ASSERT_EQ(f.size(), 17u);
    EXPECT_EQ(approve.count(f[3]), 0u) << "week ending " << f[3] << " exported twice";
    approve[f[3]] = f[15];
    for (int k = 0; k < 7; ++k)
      if (f[std::size_t(4 + k)] != "0") minutes[f[3] + " " + std::to_string(k)] = f[std::size_t(4 + k)];
  }
  const std::map<std::string, std::string> expectedMinutes{
      {"9/3/2025 6", "120"}, {"16/3/2025 0", "240"}, {"16/3/2025 1", "180"},
      {"16/3/2025 5", "60"}, {"16/3/2025 6", "180"}};
  EXPECT_EQ(minutes, expectedMinutes);
  const std::map<std::string, std::string> expectedApprove{{"9/3/2025", "0"}, {"16/3/2025", "1"}};
  EXPECT_EQ(approve, expectedApprove);
}

INSTANTIATE_TEST_SUITE_P(Orders, TimesheetCsvWeeks, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("SundayFirstThenMonday") : std::string("MondayFirstThenSunday");
                         });

}  // namespace
}  // namespace TimesheetTest
