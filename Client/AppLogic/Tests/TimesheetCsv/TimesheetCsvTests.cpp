// The timesheet CSV export: the exact file of one week, the exported marks
// that make the next export skip a week, appending without a header, and a
// retried or failed transaction leaving no line of its failed passes.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "../Support/TimesheetFixture.h"
#include "DbProject.h"
#include "TDateTime.h"
#include "TimesheetCsvExport.h"
#include "_SyncClntTrnsMngr.h"
#include "_exceptions.h"

using namespace AppLogicTest;
using AppLogic::encodeShortId;
using AppLogic::exportTimesheetsToCsv;
using AppLogic::timesheetExportMessage;
using AppLogic::timesheetWeekStart;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

// Seventeen columns, and the line ends in CRLF. The rows the tests expect have the same seventeen
// fields, with OTHER and LASTFCAST left empty, unquoted, and SUPERVISOR holding one bare space.
const std::string kHeader =
    "PROJECT,ID,RESCODE,WEEKEND,MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY,SUNDAY,OVERTIME,OTHER,FORECAST,"
    "LASTFCAST,APPROVE,SUPERVISOR\r\n";

// Serves the tests as the date format passed to the export and to the message. Day and month are
// padded to two digits, so 4 March 2024 gives "04/03/2024": ten characters and the terminator,
// which fit the buffer.
std::string dayMonthYear(const GDateTime& date) {
  int y = 0, m = 0, d = 0;
  TDateTime::fromGDateTime(date).decodeDate(y, m, d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d, m, y);
  return buf;
}

TEST(TimesheetCsvHelpers, WeekStartIsTheMondayOnOrBefore) {
  // 2024-03-04 is a Monday; day 0 is one too.
  const GDateTime monday(2024, 3, 4);
  // All seven days from Monday to Sunday must give the same Monday; the check after the loop shows
  // that the next Monday already starts a week of its own.
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(timesheetWeekStart(monday + GTimeDuration::days(i)), monday) << i;
  EXPECT_EQ(timesheetWeekStart(monday + GTimeDuration::days(7)), monday + GTimeDuration::days(7));
  EXPECT_EQ(timesheetWeekStart(GDateTime::fromParts(0, 0)), GDateTime::fromParts(0, 0));
  // Day numbers below zero must round down, not towards zero: day -1 is a Sunday and belongs to
  // the Monday at -7, where a plain -1 / 7 * 7 would give 0. Day -7 is itself a Monday and stays.
  EXPECT_EQ(timesheetWeekStart(GDateTime::fromParts(-1, 0)), GDateTime::fromParts(-7, 0));
  EXPECT_EQ(timesheetWeekStart(GDateTime::fromParts(-7, 0)), GDateTime::fromParts(-7, 0));
  // The time of day stays.
  EXPECT_EQ(timesheetWeekStart(GDateTime::fromParts(monday.dayNumber() + 3, 5000)),
            GDateTime::fromParts(monday.dayNumber(), 5000));
}

// An ID is five characters of six bits each, so it holds the low 30 bits. 64 has 0 in its lowest
// six bits and 1 in the next, hence "AB..." and not "BA...".
TEST(TimesheetCsvHelpers, ShortIdsHaveTheLowestSixBitsFirst) {
  // 0x3FFFFFFF and 0xFFFFFFFF give the same text because the top two bits have no character to go
  // into. In 26 + 64 * 52 the first character stands for 26, "a", and the second for 52, "0".
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "AAAAA"},          {1, "BAAAA"},          {64, "ABAAA"},         {63, "/AAAA"},
      {0x3FFFFFFFu, "/////"}, {0xFFFFFFFFu, "/////"}, {26 + 64 * 52, "a0AAA"},
  };
  for (const auto& [id, text] : cases) EXPECT_EQ(encodeShortId(id), text) << id;
}

// The wording depends on the count: one week takes the singular, two are joined by "and", three
// add a comma, and a long list is cut after eight dates with the rest given as a number, so ten
// weeks end in "2 more".
TEST(TimesheetCsvHelpers, TheMessageNamesTheWeeksLeftOutAndHowToWriteThemAgain) {
  const std::string done = "The timesheets were exported to /home/lena/week.csv.";
  const std::string again = " exported before. \"Ignore 'Exported' Flag\" writes ";
  const std::string hours = " again (with the hours already exported).";
  std::vector<GDateTime> weeks;
  // Ten Mondays from 4 March 2024 on, seven days apart; each case takes the first few of them.
  for (int i = 0; i < 10; ++i) weeks.push_back(GDateTime(2024, 3, 4) + GTimeDuration::days(7 * i));
  const auto firstOf = [&](std::size_t n) { return std::vector<GDateTime>(weeks.begin(), weeks.begin() + long(n)); };
  const std::pair<std::size_t, std::string> cases[] = {
      {0, done},
      {1, done + "\n\nThe week of 04/03/2024 was left out: it was" + again + "it" + hours},
      {2, done + "\n\nThe weeks of 04/03/2024 and 11/03/2024 were left out: they were" + again + "them" + hours},
      {3, done + "\n\nThe weeks of 04/03/2024, 11/03/2024 and 18/03/2024 were left out: they were" + again + "them" +
              hours},
      {10, done +
               "\n\nThe weeks of 04/03/2024, 11/03/2024, 18/03/2024, 25/03/2024, 01/04/2024, 08/04/2024, 15/04/2024, "
               "22/04/2024 and 2 more were left out: they were" +
               again + "them" + hours},
  };
  for (const auto& [count, text] : cases)
    EXPECT_EQ(timesheetExportMessage("/home/lena/week.csv", firstOf(count), dayMonthYear), text) << count;
}

// Prepares one week with two accounts' bookings, whose exact export lines are given by aliceLine()
// and jmLine(). A test that changes a name, a booking or the planned effort before exporting must
// allow for the change in these expected lines.
class TimesheetCsv : public TimesheetFixture {
protected:
  // The base fixture has to be set up first, since the project, the to-do and the folder used here
  // come from it.
  void SetUp() override {
    TimesheetFixture::SetUp();
    file = dir.path("export.csv");
    inBlock([&] {
      // Cut to 8 characters, with a double quote and a line feed among them.
      p->setName("Q\"4\nWeeks project");
      // The 40 planned hours are the 2400 minutes that alice's FORECAST starts from. The to-do
      // made for jmiller below gets no planned effort, so his FORECAST goes below zero.
      todo->setPlannedEffort(DurationValue(GTimeDuration::hours(40), duHours));
      jm = account("jmiller");
      other = addTask(p->taskTreeRoot(), "Review");
      other->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0));
      other->getExtra()->setUpgradedState(1, {}, {});
      jmTodo = todoFor(jm, other);
    });
    // Monday 8 h and 1 h 30 min 30 s of overtime, Tuesday 4 h; Monday approved.
    set(todo, 0, standard, hours(8));
    set(todo, 0, overtime, PolyVar(GTimeDuration::fromParts(0, (90 * 60 + 30) * 1000)));
    set(todo, 1, standard, hours(4));
    // Only Monday is approved although Tuesday has hours too, and alice's line still carries "1"
    // in APPROVE.
    inBlock([&] { todo->approveTimesheet(day(0).dayNumber()); });
    // jmiller's hour on Thursday.
    book(jmTodo, jm, 3, 1);
  }
  // Books whole hours as standard time through the given account's own Manager. Each get is paired
  // with a release once the value is set.
  void book(TodoElem* t, TaskTest::FakeAccount* account, int d, int h) {
    Manager* manager = Manager::get(account);
    inBlock([&] { manager->setValue(t, day(d), standard, hours(h)); });
    Manager::release(manager);
  }
  // Exports alice's and jmiller's to-dos in that order and returns the Mondays of weeks left out
  // because they were marked. The range starts on Wednesday at 10:00, yet the line still holds
  // Monday's and Tuesday's hours, since the export works in whole weeks.
  std::vector<GDateTime> exportWeek(bool append, bool ignore, const AppLogic::ShortDateFormat& format = dayMonthYear) {
    // From a Wednesday morning to the Sunday: one week.
    return exportTimesheetsToCsv({me, jm}, day(2) + GTimeDuration::hours(10), day(6), file, append, ignore, format);
  }
  // Values are minutes. Monday is 480 standard plus 90.5 overtime, 570.5, and OVERTIME repeats the
  // 90.5 on its own. FORECAST is planned less booked: 2400 - (570.5 + 240) = 1589.5. The name is
  // cut to eight characters first, then its quote is doubled and its line feed becomes a space.
  std::string aliceLine() const {
    return "\"Q\"\"4 Week\",\"" + encodeShortId(task->getId()) +
           "\",\"alice\",\"10/03/2024\",\"570.5\",\"240\",\"0\",\"0\",\"0\",\"0\",\"0\",\"90.5\",,\"1589.5\",,\"1\", \r\n";
  }
  // One hour on Thursday gives 60 in the fourth day column, and with nothing planned the FORECAST
  // is 0 - 60 = -60. The user ID is cut to "jmill".
  std::string jmLine() const {
    return "\"Q\"\"4 Week\",\"" + encodeShortId(other->getId()) +
           "\",\"jmill\",\"10/03/2024\",\"0\",\"0\",\"0\",\"60\",\"0\",\"0\",\"0\",\"0\",,\"-60\",,\"0\", \r\n";
  }
  // Reads in binary mode so that the CRLF line ends are compared as they stand in the file, on
  // platforms that translate them too.
  std::string contents() const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::size_t lineCount() const {
    const std::string text = contents();
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
  }
  void write(const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
  }

  // Path that exportWeek() writes and contents() reads; a test may point it elsewhere before
  // exporting.
  std::string file;
  TaskTest::FakeAccount* jm = nullptr;
  TaskTreeNode* other = nullptr;
  TodoElem* jmTodo = nullptr;
};

TEST_F(TimesheetCsv, OneWeekGivesTheExactFile) {
  // Without append, earlier content must be gone, not merely preceded or followed by the new
  // lines.
  write("old content\r\n");
  exportWeek(false, false);
  EXPECT_EQ(contents(), kHeader + aliceLine() + jmLine());
  EXPECT_TRUE(todo->timesheet()->isWeekExported(day(0)));
  EXPECT_TRUE(jmTodo->timesheet()->isWeekExported(day(0)));
  EXPECT_FALSE(todo->timesheet()->isWeekExported(day(7)));
}

TEST_F(TimesheetCsv, ThePayrollLayoutTakesTheProjectNamesFirstEightCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"Office Move 2025", "\"Office M\","},
      {"Move", "\"Move\","},
      {"Eight ch", "\"Eight ch\","},
      {"B\u00fcroumzug M\u00fcnchen", "\"B\u00fcroumzu\","},  // characters, not bytes
  };
  for (const auto& [name, field] : cases) {
    inBlock([&] { p->setName(name); });
    // Each pass through the loop exports the same week, which the first one marks, so the marks
    // have to be ignored or later files would hold only the header.
    exportWeek(false, true);
    EXPECT_EQ(contents().substr(kHeader.size()).rfind(field, 0), 0u) << name << ": " << contents();
  }
}

TEST_F(TimesheetCsv, RescodeTakesTheUserIdsFirstFiveCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"jmiller", "\"jmill\","},
      {"al", "\"al\","},
      {"abcd\u00e9f", "\"abcd\u00e9\","},  // characters, not bytes: no broken letter
      {"j\u00fcrgens", "\"j\u00fcrge\","},
      {"\u65e5\u672c\u8a9e\u306e\u540d\u524d", "\"\u65e5\u672c\u8a9e\u306e\u540d\","},
  };
  for (const auto& [userId, field] : cases) {
    inBlock([&] { jm->fName = userId; });
    exportWeek(false, true);
    // Renaming jmiller leaves alice's line as it was, so its length can be skipped to reach his.
    const std::string lines = contents().substr(kHeader.size() + aliceLine().size());
    // Steps over the five characters of the ID, its closing quote and the comma, to land on the
    // opening quote of RESCODE.
    const std::string rescode = lines.substr(lines.find(encodeShortId(other->getId())) + 7);
    EXPECT_EQ(rescode.rfind(field, 0), 0u) << userId << ": " << lines;
  }
}

// Weeks of Monday to Sunday, whatever the user's week: an export of Sunday
// 17 to Saturday 23 March covers the week of 11 March, of which only its
// Sunday, with nothing booked, is in range, and the week of 18 March. Each
// to-do of each week has its line, with its FORECAST and APPROVE, also one
// with nothing booked in the week; such a week is not marked, so an hour
// booked into it afterwards goes out with the next export.
TEST_F(TimesheetCsv, AWeekWithNothingBookedGetsItsLineAndStaysUnmarked) {
  set(todo, 15, standard, hours(2));  // Tuesday 19 March
  // Builds a line for these two weeks, with overtime and approval fixed at "0" because neither
  // occurs in them.
  const auto line = [](TaskTreeNode* t, const char* rescode, const char* sunday, const char* days,
                       const char* forecast) {
    return "\"Q\"\"4 Week\",\"" + encodeShortId(t->getId()) + "\",\"" + rescode + "\",\"" + sunday + "\"," + days +
           ",\"0\",,\"" + forecast + "\",,\"0\", \r\n";
  };
  const char* const none = "\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"0\"";
  using Weeks = std::vector<GDateTime>;
  EXPECT_EQ(exportTimesheetsToCsv({me, jm}, day(13), day(19), file, false, false, dayMonthYear), Weeks{});
  // Lines are grouped by account, then by week. Both of alice's show 1589.5 - 120 = 1469.5:
  // FORECAST takes in bookings outside the line's own week, so the two hours of 19 March also
  // lower it in the line for 17 March.
  EXPECT_EQ(contents(), kHeader + line(task, "alice", "17/03/2024", none, "1469.5") +
                            line(task, "alice", "24/03/2024", "\"0\",\"120\",\"0\",\"0\",\"0\",\"0\",\"0\"", "1469.5") +
                            line(other, "jmill", "17/03/2024", none, "-60") +
                            line(other, "jmill", "24/03/2024", none, "-60"));
  EXPECT_FALSE(todo->timesheet()->isWeekExported(day(7)));
  EXPECT_TRUE(todo->timesheet()->isWeekExported(day(14)));
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(7)));
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(14)));

  // An hour on that Sunday: the week of 11 March goes out with it, and is
  // marked now; the week of 18 March was exported before.
  set(todo, 13, standard, hours(1));
  // Only alice's week of 18 March is left out. jmiller's line for it is written a second time,
  // because an empty week was never marked. Her new hour brings FORECAST down to 1409.5.
  EXPECT_EQ(exportTimesheetsToCsv({me, jm}, day(13), day(19), file, false, false, dayMonthYear), Weeks{day(14)});
  EXPECT_EQ(contents(), kHeader +
                            line(task, "alice", "17/03/2024", "\"0\",\"0\",\"0\",\"0\",\"0\",\"0\",\"60\"", "1409.5") +
                            line(other, "jmill", "17/03/2024", none, "-60") +
                            line(other, "jmill", "24/03/2024", none, "-60"));
  EXPECT_TRUE(todo->timesheet()->isWeekExported(day(7)));
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(7)));
}

// After the second renaming no Time kind is called Overtime, so the OVERTIME field is empty rather
// than "0". FORECAST stays 1589.5, since the 90.5 minutes still count under the name "Extra".
TEST_F(TimesheetCsv, TheOvertimeColumnTakesTheFirstTimeKindOfThatNameInAnyCase) {
  inBlock([&] {
    TimesheetValueDescrList* kinds = common()->timesheetValueDescrs();
    kinds->findById(overtime)->setName("oVERTIMe");
  });
  exportWeek(false, false);
  EXPECT_EQ(contents(), kHeader + aliceLine() + jmLine());

  // A kind of that name that is not Time is passed over: no column.
  inBlock([&] {
    TimesheetValueDescrList* kinds = common()->timesheetValueDescrs();
    kinds->findById(overtime)->setName("Extra");
    kinds->findById(numeric)->setName("Overtime");
  });
  exportWeek(false, true);
  const std::string lines = contents().substr(kHeader.size());
  EXPECT_NE(lines.find("\"0\",\"0\",,,\"1589.5\",,\"1\", \r\n"), std::string::npos) << lines;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
}

TEST_F(TimesheetCsv, ASecondExportSkipsExportedWeeksUnlessToldToIgnoreTheMarks) {
  using Weeks = std::vector<GDateTime>;
  EXPECT_EQ(exportWeek(false, false), Weeks{});
  // Both accounts' to-dos were left out of the one week: named once.
  EXPECT_EQ(exportWeek(false, false), Weeks{day(0)});
  // With both to-dos skipped the file is still rewritten, which removes the lines of the first
  // export and leaves the header. The appending export that follows relies on this header being
  // there.
  EXPECT_EQ(contents(), kHeader);
  EXPECT_EQ(exportWeek(true, true), Weeks{});
  EXPECT_EQ(contents(), kHeader + aliceLine() + jmLine());
  // A later week not yet exported is written; the exported one is skipped.
  set(todo, 7, standard, hours(1));
  // Covers two weeks for alice alone: the marked one is reported back, and just the line for the
  // week ending 17 March is appended.
  EXPECT_EQ(exportTimesheetsToCsv({me}, day(0), day(7), file, true, false, dayMonthYear), Weeks{day(0)});
  const std::string later = contents().substr(kHeader.size() + aliceLine().size() + jmLine().size());
  EXPECT_EQ(later.rfind("\"Q\"\"4 Week\",\"" + encodeShortId(task->getId()) + "\",\"alice\",\"17/03/2024\",", 0),
            0u)
      << later;
  EXPECT_TRUE(todo->timesheet()->isWeekExported(day(7)));
}

TEST_F(TimesheetCsv, AppendingWritesNoHeaderAndCreatesAMissingFile) {
  exportWeek(true, false);
  EXPECT_EQ(contents(), aliceLine() + jmLine());
  write("kept\r\n");
  // The first export marked the week, so this one has to ignore the marks to have lines to append.
  exportWeek(true, true);
  EXPECT_EQ(contents(), "kept\r\n" + aliceLine() + jmLine());
}

// The range starts in the week of 11 March and ends on Sunday 10 March, so it holds no week. The
// file is written all the same, and no week gets marked.
TEST_F(TimesheetCsv, AToDateBeforeTheFromWeekWritesOnlyTheHeader) {
  exportTimesheetsToCsv({me, jm}, day(7), day(6), file, false, false, dayMonthYear);
  EXPECT_EQ(contents(), kHeader);
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(0)));
}

// The date format is called once for each line, which lets the test interrupt the transaction
// between lines. The retry comes at the second call, after one line was made, and the new pass
// makes both again: 2 + 2 = 4 calls, but two lines in the file.
TEST_F(TimesheetCsv, ARetriedPassWritesItsLinesOnce) {
  int calls = 0;
  exportWeek(false, false, [&](const GDateTime& d) {
    if (++calls == 2) Vexil::Sync::SyncClientTransactMngr::instance().retryTransaction(false, false);
    return dayMonthYear(d);
  });
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(contents(), kHeader + aliceLine() + jmLine());
}

// Call 2 forces a retry and call 4 throws on the second line of the second pass. By then lines
// were made in both passes, and none may show up in the file being appended to.
TEST_F(TimesheetCsv, AFailureInTheSecondPassLeavesTheFileAsItWas) {
  const std::string before = "PROJECT,earlier export\r\n\"x\",\"y\"\r\n";
  write(before);
  int calls = 0;
  EXPECT_THROW(exportWeek(true, false,
                          [&](const GDateTime& d) {
                            ++calls;
                            if (calls == 2) Vexil::Sync::SyncClientTransactMngr::instance().retryTransaction(false, false);
                            if (calls == 4) throw std::runtime_error("disk pulled");
                            return dayMonthYear(d);
                          }),
               std::runtime_error);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(contents(), before);
  // The marks went with the rollback: the week is written next time.
  EXPECT_FALSE(todo->timesheet()->isWeekExported(day(0)));
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(0)));
  // Runs without ignoring the marks, so the lines can only appear if the failed export left the
  // week unmarked.
  exportWeek(true, false);
  EXPECT_EQ(contents(), before + aliceLine() + jmLine());
}

TEST_F(TimesheetCsv, AFileThatCannotBeOpenedIsAUserErrorNamingItAndTouchesNothing) {
  // The folder is missing, so the file cannot be created and opening it fails with ENOENT.
  file = dir.path("no-such-folder") + "/export.csv";
  try {
    exportWeek(false, false);
    ADD_FAILURE() << "no error";
  } catch (const Vexil::Exceptions::UserException& e) {
    // The reason is taken from strerror here too, because its wording differs between platforms.
    EXPECT_EQ(std::string(e.message()),
              "The timesheets could not be written to " + file + ": " + std::strerror(ENOENT) + ".");
  }
  EXPECT_FALSE(todo->timesheet()->isWeekExported(day(0)));
  EXPECT_FALSE(jmTodo->timesheet()->isWeekExported(day(0)));
}

}  // namespace
