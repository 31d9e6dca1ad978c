// The figures of a team's week through the real client and the real server,
// in a Monday-first and in a Sunday-first locale: Admin sets the team up,
// mark books three days of the shown week (in the Sunday-first week one of
// them the day before the task's planned start), Admin approves the week
// twice, prints the approvals and exports mark's timesheet; mark then logs
// in under the other locale, prints his timesheet and exports it too. The
// server keeps every booked hour approved once, each hour is exported once,
// and the printed day headers name their own dates' days. Pictures of each
// step are kept in the build folder.
#include <locale.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "CsvFields.h"
#include "TeamWeekRun.h"

namespace timesheet_figures_e2e_tests {

using namespace TeamWeek;
using Vexil::DateTime::GDateTime;

struct LocaleRun {
  const char* name;
  const char* locale;       // the run's locale
  int firstDay;             // its first day of the week: 0 Monday ... 6 Sunday
  const char* otherLocale;  // mark's second log-in
  std::vector<std::string> otherHeaders;  // the other locale's day columns, in the order printed
};

void PrintTo(const LocaleRun& run, std::ostream* out) { *out << run.name; }

bool localeInstalled(const char* name) {
  locale_t l = ::newlocale(LC_ALL_MASK, name, static_cast<locale_t>(0));
  if (l) ::freelocale(l);
  return l != static_cast<locale_t>(0);
}

// The day cells of the data lines of the project, minutes by weekday column
// (0 Monday), every non-zero cell; and the (WEEKEND, ID) pairs written.
struct Exported {
  std::multimap<int, std::string> cells;
  std::vector<std::string> weeks;
};
Exported exportedCells(const std::string& text, const std::string& project) {
  Exported out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = TodoViewTest::csvFields(line);
    // The PROJECT field holds the name's first 8 characters.
    if (f.size() != 17 || f[0] != project.substr(0, 8)) continue;
    out.weeks.push_back(f[3] + " " + f[1]);
    for (int k = 0; k < 7; ++k)
      if (f[std::size_t(4 + k)] != "0") out.cells.insert({k, f[std::size_t(4 + k)]});
  }
  return out;
}

// The printed header's day names, in the order they print.
std::vector<std::string> printedDays(const std::string& printed, const std::vector<std::string>& names) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const std::string& n : names) {
    // A name that runs into the next column's caption ("SoWeek") counts;
    // one inside a word ("Dienstag") does not.
    const std::regex word("(^| )" + n + "(?![a-z])");
    std::smatch m;
    if (std::regex_search(printed, m, word)) found.push_back({std::size_t(m.position(0)), n});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (const auto& f : found) out.push_back(f.second);
  return out;
}

class TimesheetFiguresE2e : public ::testing::TestWithParam<LocaleRun> {};

TEST_P(TimesheetFiguresE2e, HoursAreApprovedAndExportedOnceUnderTheirDays) {
  const LocaleRun& run = GetParam();
  for (const char* l : {run.locale, run.otherLocale})
    if (!localeInstalled(l)) GTEST_SKIP() << "the locale " << l << " is not installed";
  if (std::system("command -v pdftotext >/dev/null") != 0) GTEST_SKIP() << "poppler-utils is not installed";
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  // The week as the run's locale shows it, and the Monday in it.
  const std::int32_t today = GDateTime::now().dayNumber();
  const std::int32_t weekStart = weekStartOf(today, run.firstDay);
  const std::int32_t monday = weekStartOf(today, 0);
  const auto day = [](std::int32_t d) { return GDateTime::fromParts(d, 0); };
  const std::string prefix = std::string("timesheet_figures_") + run.name + "_";

  // Unpack is planned from the Monday for two weeks and started that day.
  Member admin("Admin", folder.dataPort(), prefix);
  TeamSetUp team;
  team.member = "mark";
  team.password = "m-secret";
  team.realName = "Mark Payne";
  team.project = "Figures2026";
  team.projectFrom = day(std::min(weekStart, monday));
  team.projectTo = day(monday + 13);
  team.plannedFrom = day(monday);
  team.plannedTo = day(monday + 13);
  team.startedOn = day(monday);
  const UiScriptTest::Finished setUp =
      admin.run(admin.logIn("", true) + teamSetUpScript(team) + "close MainForm\n", "setup", run.locale);
  for (const std::string& shot : setUpShots()) admin.keep(shot);
  ASSERT_TRUE(ranCleanly(setUp, admin));

  // mark books three days of the shown week: 3 h, 4 h and 2 h. Sunday-first,
  // the first is the Sunday before the planned start.
  const std::vector<std::pair<int, std::string>> bookings =
      run.firstDay == 0 ? std::vector<std::pair<int, std::string>>{{0, "4"}, {1, "2"}, {6, "3"}}
                        : std::vector<std::pair<int, std::string>>{{0, "3"}, {1, "4"}, {2, "2"}};
  std::string typing;
  for (const auto& [k, hours] : bookings) typing += typeDay(k, hours, weekStart + k > today);
  Member mark("mark", folder.dataPort(), prefix);
  const UiScriptTest::Finished booked = mark.run(mark.logIn("m-secret", true) +
                                                     "action TimesheetAction\n"
                                                     "wait-for _TimesheetViewForm 30\n" +
                                                     typing + "shot booked.png\nclose MainForm\n",
                                                 "book", run.locale);
  mark.keep("booked.png");
  ASSERT_TRUE(ranCleanly(booked, mark));

  // Admin approves the week twice, refreshes everything, prints the
  // approvals and exports mark's timesheet.
  const std::string adminCsv = admin.path("admin.csv");
  const UiScriptTest::Finished approved = admin.run(
      admin.logIn("", false) +
          "action ViewApprovalsAction\n"
          "wait-for ApprovalsForm 30\n"
          "shot approvals.png\n"
          "action ApproveWeekAction\n"
          "action ApproveWeekAction\n"
          "shot approved_twice.png\n"
          "action RefreshAction\n"
          "shot approvals_refreshed.png\n"
          "click ApprovalsForm.PreviewButton\n"
          "wait-for QRPreviewForm 30\n"
          "click QRPreviewForm.PrintAction\n"
          "answer Print approvals.pdf\n"
          "close QRPreviewForm\n"
          "close ApprovalsForm\n"
          "action TimesheetAction\n"
          "wait-for _TimesheetViewForm 30\n"
          "shot manager_timesheet.png\n"
          "click _TimesheetViewForm.ExportToCSVAction\n"
          "expect TimesheetExportForm\n"
          "set TimesheetExportForm.FileNameCtrl " + adminCsv + "\n"
          "check TimesheetExportForm.OverwriteBtn 1\n"
          "check TimesheetExportForm.IgnoreExportedFlagCtrl 0\n"
          "click TimesheetExportForm.Button2\n"
          "answer exported to OK\n"
          "close MainForm\n",
      "approve", run.locale);
  for (const char* kept : {"approvals.png", "approved_twice.png", "approvals_refreshed.png", "approvals.pdf",
                           "manager_timesheet.png"})
    admin.keep(kept);
  ASSERT_TRUE(ranCleanly(approved, admin));

  // Read back from the server: all 9 h approved once, nothing left booked.
  Vexil::Testing::TempDir profiles("figures");
  ServerTest::ClientProcess reader;
  ASSERT_TRUE(startAdminReader(reader, profiles.path("admin"), folder.dataPort()));
  const std::string figures = reader.ask("figures login:mark");
  EXPECT_TRUE(std::regex_match(figures, std::regex("OK figures=\\[ [0-9A-F]+:540:0\\]"))) << figures;
  ASSERT_EQ(reader.ask("disconnect"), "OK");

  // mark under the other locale: the printed header, and his own export.
  const std::string markCsv = mark.path("mark.csv");
  const UiScriptTest::Finished exported = mark.run(mark.logIn("m-secret", false) +
                                                       "wait-for _TimesheetViewForm 30\n"
                                                       "shot other_locale.png\n"
                                                       "click _TimesheetViewForm.PreviewButton\n"
                                                       "wait-for QRPreviewForm 30\n"
                                                       "click QRPreviewForm.PrintAction\n"
                                                       "answer Print timesheet.pdf\n"
                                                       "close QRPreviewForm\n"
                                                       "click _TimesheetViewForm.ExportToCSVAction\n"
                                                       "expect TimesheetExportForm\n"
                                                       "set TimesheetExportForm.FileNameCtrl " + markCsv + "\n"
                                                       "check TimesheetExportForm.OverwriteBtn 1\n"
                                                       "check TimesheetExportForm.IgnoreExportedFlagCtrl 0\n"
                                                       "click TimesheetExportForm.Button2\n"
                                                       "answer exported to OK\n"
                                                       "close MainForm\n",
                                                   "export", run.otherLocale);
  for (const char* kept : {"other_locale.png", "timesheet.pdf"}) mark.keep(kept);
  ASSERT_TRUE(ranCleanly(exported, mark));

  // Admin's export holds each booked hour once, under its weekday; mark's,
  // made after it, writes none of them again.
  const Exported first = exportedCells(fileText(adminCsv), team.project);
  std::multimap<int, std::string> expected;
  for (const auto& [k, hours] : bookings)
    expected.insert({int(((weekStart + k) % 7 + 7) % 7), std::to_string(std::stoi(hours) * 60)});
  EXPECT_EQ(first.cells, expected) << fileText(adminCsv);
  std::vector<std::string> weeks = first.weeks;
  std::sort(weeks.begin(), weeks.end());
  EXPECT_EQ(std::adjacent_find(weeks.begin(), weeks.end()), weeks.end()) << "a week exported twice";
  EXPECT_TRUE(exportedCells(fileText(markCsv), team.project).cells.empty()) << fileText(markCsv);

  // The printed day headers: each names its own date's day.
  const std::vector<std::string> german{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  const std::vector<std::string> english{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  const std::vector<std::string>& ownHeaders = run.firstDay == 0 ? german : english;
  EXPECT_EQ(printedDays(pdfText(admin.path("approvals.pdf")), ownHeaders), ownHeaders)
      << pdfText(admin.path("approvals.pdf"));
  EXPECT_EQ(printedDays(pdfText(mark.path("timesheet.pdf")), run.otherHeaders), run.otherHeaders)
      << pdfText(mark.path("timesheet.pdf"));

  server.signal(SIGTERM);
  server.waitExit();
}

INSTANTIATE_TEST_SUITE_P(
    Locales, TimesheetFiguresE2e,
    ::testing::Values(LocaleRun{"MondayFirst", "de_DE.UTF-8", 0, "C.UTF-8",
                                {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"}},
                      LocaleRun{"SundayFirst", "C.UTF-8", 6, "de_DE.UTF-8",
                                {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}}),
    [](const ::testing::TestParamInfo<LocaleRun>& info) { return std::string(info.param.name); });

}  // namespace timesheet_figures_e2e_tests
