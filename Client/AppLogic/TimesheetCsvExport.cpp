#include "TimesheetCsvExport.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <set>
#include <string_view>

#include "CsvQuote.h"
#include "ProjectModel.h"
#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "PeopleSeam.h"
#include "SynchroLogic.h"
#include "Platform/_platform.h"
#include "TimesheetAccessManager.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Sync::SyncObject;

namespace {

const char kHeader[] =
    "PROJECT,ID,RESCODE,WEEKEND,MONDAY,TUESDAY,WEDNESDAY,THURSDAY,FRIDAY,SATURDAY,SUNDAY,OVERTIME,OTHER,FORECAST,"
    "LASTFCAST,APPROVE,SUPERVISOR\r\n";

// The file the user named and what went wrong with it: the system's text
// alone ("No such file or directory") does not say which file was meant.
[[noreturn]] void throwFileError(const std::string& name, int error) {
  std::string reason = Vexil::Platforms::Win32Platform::lastErrorText(error).c_str();
  while (!reason.empty() && std::string_view(" \r\n.").find(reason.back()) != std::string_view::npos) reason.pop_back();
  throw Vexil::Exceptions::UserException(("The timesheets could not be written to " + name + ": " + reason + ".").c_str());
}

// The export file, closed however the export ends.
class ExportFile {
public:
  ExportFile(const std::string& name, bool append) : fName(name) {
    fFd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? 0 : O_TRUNC), 0666);
    if (fFd < 0) throwSystemError(errno);
  }
  ~ExportFile() { ::close(fFd); }
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;

  off_t end() {
    const off_t at = ::lseek(fFd, 0, SEEK_END);
    if (at < 0) throwSystemError(errno);
    return at;
  }
  // Drops whatever was written after `length` and writes on from there.
  void cutBackTo(off_t length) {
    if (::ftruncate(fFd, length) != 0 || ::lseek(fFd, length, SEEK_SET) < 0) throwSystemError(errno);
  }
  void write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fFd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throwSystemError(errno);
      done += std::size_t(n);
    }
  }

private:
  [[noreturn]] void throwSystemError(int error) const { throwFileError(fName, error); }

  std::string fName;
  int fFd = -1;
};

// Minutes as "%g" prints them, without the C library's locale.
std::string minutesText(const GTimeDuration& d) {
  const double minutes = d.dayCount() * 1440.0 + d.msOfDay() / 60000.0;
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, minutes, std::chars_format::general, 6);
  return std::string(buf, r.ptr);
}

// The first Time kind named "overtime" in any letter case, else none.
TimesheetValueDescr* findOvertimeKind(Vexil::Odb::OdbStorage* storage) {
  TimesheetValueDescrList* list = timesheetValueDescrListOf(storage);
  if (!list) return nullptr;
  for (std::uint32_t i = 0; i < list->getCount(); ++i) {
    TimesheetValueDescr* kind = list->getAt(int(i));
    if (kind && kind->type() == TimesheetValueDescr::vtTime && ::strcasecmp(kind->getName().c_str(), "overtime") == 0)
      return kind;
  }
  return nullptr;
}

// The first `count` characters of UTF-8 text, never half a character.
std::string firstCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t characters = 0; at < text.size(); ++at) {
    const bool starts = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts && characters++ == count) break;
  }
  return text.substr(0, at);
}

struct LineContext {
  TimesheetAccessManager* manager;
  SyncObject* account;
  GDateTime weekStart;  // a Monday
  TimesheetValueDescr* overtime;
  const ShortDateFormat& shortDate;
};

std::string dataLine(const LineContext& c, TodoElem* todo) {
  TaskTreeNode* task = todo->getTask();
  Project* project = task->getProject();
  const std::string projectName = project ? std::string(project->name().c_str()) : std::string();
  std::string line;
  // Payroll imports read this fixed layout: the name's first 8 characters.
  line += csvQuote(firstCharacters(projectName, 8)) + ',';
  // The server's id: the same task gives the same ID in every member's export.
  line += csvQuote(encodeShortId(SynchroLogic::serverIdOf(task))) + ',';
  // The user ID's first 5 characters, as the name's: never half a letter.
  line += csvQuote(firstCharacters(PeopleModel::current().accountUserId(c.account), 5)) + ',';
  line += csvQuote(c.shortDate(c.weekStart + GTimeDuration::days(6))) + ',';
  for (int k = 0; k < 7; ++k)
    line += csvQuote(minutesText(c.manager->dayTimeTotal(todo, c.weekStart + GTimeDuration::days(k)))) + ',';
  if (c.overtime) {
    const GTimeDuration overtime =
        c.manager->sumValues(todo, c.weekStart, c.weekStart + GTimeDuration::days(7), c.overtime->code(), 1)
            .toGTimeDuration();
    line += csvQuote(minutesText(overtime));
  }
  line += ',';
  line += ',';  // OTHER
  line += csvQuote(minutesText(todo->etc().getDuration())) + ',';
  line += ',';  // LASTFCAST
  line += csvQuote(todo->isTimesheetDayApproved(c.weekStart.dayNumber()) ? "1" : "0") + ',';
  line += " \r\n";  // SUPERVISOR
  return line;
}

// The to-dos planned into the week, then every other to-do of the account
// that holds timesheet values in it: time booked before a task's planned
// start or after its end goes out with its week all the same.
std::vector<SyncObject*> weekTodos(AccountTodoList& list, const GDateTime& week) {
  std::vector<SyncObject*> todos;
  list.getTodosInPeriod(week.dayNumber(), todos);
  std::set<std::uint32_t> listed;
  for (SyncObject* todo : todos) listed.insert(todo->getId());
  AccountTodoList::Iterator it;
  for (it.begin(&list, 7); it.isValid(); it.next()) {
    auto* todo = dynamic_cast<TodoElem*>(it.current());
    TaskTimesheet* sheet = todo ? todo->timesheet() : nullptr;
    if (!sheet || listed.count(todo->getId())) continue;
    for (int k = 0; k < 7; ++k)
      if (sheet->hasValue(week + GTimeDuration::days(k))) {
        todos.push_back(todo);
        break;
      }
  }
  return todos;
}

// Whether the to-do has time booked in the week. A week with nothing
// booked still gets its line (FORECAST and APPROVE are read from it too),
// but it is not marked: time booked into it later goes out next time.
bool bookedInWeek(TimesheetAccessManager& manager, TodoElem* todo, const GDateTime& week) {
  if (!todo->timesheet()) return false;
  for (int k = 0; k < 7; ++k)
    if (manager.dayTimeTotal(todo, week + GTimeDuration::days(k)) != GTimeDuration()) return true;
  return false;
}

}  // namespace

GDateTime timesheetWeekStart(const GDateTime& date) {
  const std::int64_t offset = (std::int64_t(date.dayNumber()) + 700000000) % 7;
  return GDateTime::fromParts(date.dayNumber() - std::int32_t((offset + 7) % 7), date.msOfDay());
}

std::string encodeShortId(std::uint32_t id) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text(5, 'A');
  for (int i = 0; i < 5; ++i) text[std::size_t(i)] = kAlphabet[(id >> (6 * i)) & 63u];
  return text;
}

std::vector<GDateTime> exportTimesheetsToCsv(const std::vector<SyncObject*>& accounts, const GDateTime& from,
                                             const GDateTime& to, const std::string& fileName, bool append,
                                             bool ignoreExported, const ShortDateFormat& shortDate) {
  VTRACE(1, "exportTimesheetsToCsv(%s, append=%d, ignore=%d)", fileName.c_str(), int(append), int(ignoreExported));
  // Monday weeks whatever the user's week: the file's columns and the
  // exported marks are per Monday week, so weeks exported under different
  // first days never overlap and every hour is written once.
  const GDateTime firstWeek = timesheetWeekStart(GDateTime::fromParts(from.dayNumber(), 0));
  const GDateTime end = timesheetWeekStart(GDateTime::fromParts(to.dayNumber(), 0)) + GTimeDuration::days(7);
  ExportFile file(fileName, append);
  if (append)
    file.end();
  else
    file.write(kHeader);
  TimesheetValueDescr* overtime = accounts.empty() ? nullptr : findOvertimeKind(accounts.front()->storage());
  // A retried pass writes its lines again, a failed one none: each pass
  // starts from the length the file had before the lines.
  const off_t before = file.end();
  std::set<std::int32_t> skipped;  // Mondays' day numbers
  try {
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
      file.cutBackTo(before);
      skipped.clear();
      for (SyncObject* account : accounts) {
        TimesheetAccessManager* manager = TimesheetAccessManager::get(account);
        struct Release {
          TimesheetAccessManager* m;
          ~Release() { TimesheetAccessManager::release(m); }
        } release{manager};
        AccountTodoList* list = PeopleModel::current().accountTodoList(account);
        if (!list) continue;
        for (GDateTime week = firstWeek; week < end; week = week + GTimeDuration::days(7)) {
          const LineContext context{manager, account, week, overtime, shortDate};
          for (SyncObject* object : weekTodos(*list, week)) {
            auto* todo = dynamic_cast<TodoElem*>(object);
            if (!todo) continue;
            TaskTimesheet* sheet = todo->timesheet();
            if (!ignoreExported && sheet && sheet->isWeekExported(week)) {
              skipped.insert(week.dayNumber());
              continue;
            }
            if (bookedInWeek(*manager, todo, week)) sheet->setWeekExported(week, true);
            file.write(dataLine(context, todo));
          }
        }
      }
    });
  } catch (...) {
    // The failure that ended the export is what the caller sees.
    try {
      file.cutBackTo(before);
    } catch (const Vexil::Exceptions::ExceptionBase& e) {
      VTRACE(1, "exportTimesheetsToCsv: the file was not cut back (%s)", e.message());
    }
    throw;
  }
  std::vector<GDateTime> weeks;
  for (const std::int32_t day : skipped) weeks.push_back(GDateTime::fromParts(day, 0));
  return weeks;
}

std::string timesheetExportMessage(const std::string& fileName, const std::vector<GDateTime>& skippedWeeks,
                                   const ShortDateFormat& shortDate, bool offline) {
  std::string text = "The timesheets were exported to " + fileName + ".";
  if (offline)
    text += "\n\nThe export began off-line: its hours and approvals are those of the last refresh from the server, "
            "which may have changed since. For the server's, connect, press Refresh and export again with "
            "\"Ignore 'Exported' Flag\".";
  if (skippedWeeks.empty()) return text;
  // A long run of weeks is named by its first ones and a count.
  constexpr std::size_t kNamed = 8;
  const std::size_t named = std::min(skippedWeeks.size(), kNamed);
  std::string weeks;
  for (std::size_t i = 0; i < named; ++i) {
    if (i > 0) weeks += i + 1 == named && named == skippedWeeks.size() ? " and " : ", ";
    weeks += shortDate(skippedWeeks[i]);
  }
  if (named < skippedWeeks.size()) weeks += " and " + std::to_string(skippedWeeks.size() - named) + " more";
  const bool one = skippedWeeks.size() == 1;
  text += one ? "\n\nThe week of " : "\n\nThe weeks of ";
  text += weeks + (one ? " was" : " were") + " left out: " + (one ? "it was" : "they were") +
          " exported before. \"Ignore 'Exported' Flag\" writes " + (one ? "it" : "them") +
          " again (with the hours already exported).";
  return text;
}

std::string timesheetNotExportedOfflineMessage(const std::string& fileName) {
  return "The timesheets were not exported to " + fileName +
         ": the server could not be reached for its hours and approvals, and the client now works off-line. "
         "Export again once it is connected.";
}

}  // namespace AppLogic
