/*
 * Collects the changes the server accepted, in memory and in a text file beside the data file.
 * While a transaction runs, callers leave descriptions keyed by local object id; after the commit,
 * noteCommitted matches them with the transaction manager's sent changes and hands the resulting
 * entries to record. That appends them to the file or, when the list has grown too long, trims it
 * and has rewrite replace the file. A journal must be opened first for anything to reach the disk;
 * without a path, entries stay in memory.
 */
#include "SentChangesJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <fstream>

#include "DbProject.h"
#include "DbReport.h"
#include "DbTask.h"
#include "DbTodo.h"
#include "InProjCheckoutable.h"
#include "_OdbStorage.h"
#include "_SyncClntTrnsMngr.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace AppLogic {

namespace {

// One line a change: a name may hold anything but a line end.
std::string oneLine(std::string text) {
  // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
  // negative and turn into spaces.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

std::string lineOf(const SentChangesJournal::Entry& e) {
  char head[40];
  // The longest head is 8 hex digits, a space, 20 digits and a space, which fits in 40. Id 42 with
  // stamp 17 gives "0000002A 17 ".
  std::snprintf(head, sizeof head, "%08X %" PRIu64 " ", unsigned(e.masterId), e.stamp);
  return head + oneLine(e.what) + "\n";
}

bool writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    // write may take just part of the text, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += std::size_t(n);
  }
  return true;
}

std::string quoted(const Vexil::String::String& name) { return "\"" + std::string(name.c_str()) + "\""; }

}  // namespace

SentChangesJournal& SentChangesJournal::instance() {
  static SentChangesJournal journal;
  return journal;
}

void SentChangesJournal::open(const std::string& dataFile) {
  const std::string path = dataFile + ".sent";
  // Opening the same journal again does nothing, so its entries are not read in twice.
  if (path == fPath) return;
  close();
  fPath = path;
  std::ifstream in(fPath);
  for (std::string line; std::getline(in, line);) {
    Entry e;
    unsigned id = 0;
    int used = 0;
    // %n is not counted in the result, so 2 means both numbers were read, and used tells where the
    // text begins. Lines that do not fit are skipped.
    if (std::sscanf(line.c_str(), "%8X %" SCNu64 " %n", &id, &e.stamp, &used) < 2 || used <= 0) continue;
    e.masterId = id;
    e.what = line.substr(std::size_t(used));
    fEntries.push_back(std::move(e));
  }
}

void SentChangesJournal::close() {
  fPath.clear();
  fEntries.clear();
  dropDescriptions();
}

void SentChangesJournal::describe(std::uint32_t objectId, const std::string& what) { fDescribed[objectId] = what; }

void SentChangesJournal::describeHours(TodoElem* todo, const Vexil::DateTime::GDateTime& day) {
  TaskTreeNode* task = todo->taskTodoList() ? todo->getTask() : nullptr;
  int year = 0, month = 0, dayOfMonth = 0;
  day.decodeDate(year, month, dayOfMonth);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, dayOfMonth);
  Hours& hours = fHours[todo->getId()];
  hours.taskName = task ? task->name().c_str() : "";
  // A day is listed once, even when it is booked several times or the block runs again.
  if (std::find(hours.days.begin(), hours.days.end(), text) == hours.days.end()) hours.days.emplace_back(text);
}

std::string SentChangesJournal::nameOf(Vexil::Odb::OdbStorage& storage, std::uint32_t objectId) {
  Vexil::Odb::OdbObject* object = storage.findObject(objectId);
  if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    // A to-do goes by its task's name, and without a list or a task it has none.
    TaskTreeNode* task = todo->taskTodoList() ? todo->getTask() : nullptr;
    return task ? quoted(task->name()) : std::string();
  }
  if (auto* item = dynamic_cast<InProjCheckoutable*>(object)) return quoted(item->name());
  if (auto* project = dynamic_cast<Project*>(object)) return quoted(project->name());
  if (auto* design = dynamic_cast<IterReportDesign*>(object)) return quoted(design->title());
  if (auto* design = dynamic_cast<SummaryReportDesign*>(object)) return quoted(design->title());
  return {};
}

void SentChangesJournal::noteCommitted(Vexil::Odb::OdbStorage& storage) {
  std::vector<Entry> added;
  for (const auto& sent : Vexil::Sync::SyncClientTransactMngr::instance().sentChanges()) {
    Entry e{sent.masterId, sent.stamp.value(), {}};
    // Gathered hours win over a description, and a description over the object's name. Two days
    // give: hours of "Design" on 2024-03-04, 2024-03-05.
    if (auto hours = fHours.find(sent.localId); hours != fHours.end()) {
      e.what = "hours of \"" + hours->second.taskName + "\" on ";
      for (std::size_t i = 0; i < hours->second.days.size(); ++i) e.what += (i ? ", " : "") + hours->second.days[i];
    } else if (auto described = fDescribed.find(sent.localId); described != fDescribed.end()) {
      e.what = described->second;
    } else if (const std::string name = nameOf(storage, sent.localId); !name.empty()) {
      e.what = (dynamic_cast<TodoElem*>(storage.findObject(sent.localId)) ? "the to-do of " : "changes to ") + name;
    }
    if (!e.what.empty()) added.push_back(std::move(e));
  }
  // Done after the loop, which still reads the descriptions, and even when nothing was kept; left
  // behind, they would be tied to a later transaction's changes.
  dropDescriptions();
  if (!added.empty()) record(added);
}

void SentChangesJournal::record(const std::vector<Entry>& added) {
  fEntries.insert(fEntries.end(), added.begin(), added.end());
  if (fPath.empty()) return;
  // Trimmed to the newest now and then, not at every commit.
  if (fEntries.size() > 2 * kMaxEntries) {
    // Entry 513 triggers this: the oldest 257 go and 256 stay. The new ones are already in the
    // list, so rewrite saves them too.
    fEntries.erase(fEntries.begin(), fEntries.end() - kMaxEntries);
    rewrite();
    return;
  }
  std::string text;
  for (const Entry& e : added) text += lineOf(e);
  const int fd = ::open(fPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  // A failed write is traced and nothing more; the entries remain in memory.
  if (fd < 0 || !writeAll(fd, text)) VTRACE(1, "The journal of sent changes %s could not be written.", fPath.c_str());
  if (fd >= 0) ::close(fd);
}

void SentChangesJournal::rewrite() {
  // The text goes to a second file that is then renamed over the journal, so a write that fails
  // half way leaves the old journal whole.
  const std::string temporary = fPath + ".new";
  std::string text;
  for (const Entry& e : fEntries) text += lineOf(e);
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && writeAll(fd, text);
  if (fd >= 0) ::close(fd);
  if (!written || ::rename(temporary.c_str(), fPath.c_str()) != 0)
    VTRACE(1, "The journal of sent changes %s could not be written.", fPath.c_str());
}

void SentChangesJournal::clear() {
  fEntries.clear();
  // The file is replaced by an empty one, or the old entries would come back at the next open.
  if (!fPath.empty()) rewrite();
}

}  // namespace AppLogic
