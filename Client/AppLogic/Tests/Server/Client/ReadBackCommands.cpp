// The test client's commands: what the server holds, read back.
//
//   read <id>                  the object as the server has it
//                              ("name=<text> holder=<account id>")
//   show <id>                  a task, to-do, task's to-do list, task's
//                              extra, account, project, folder (its
//                              entries), document (its file, line ends as
//                              \n) or document template (its content) as
//                              the server has it, in one line of fields
//   todos <account>            the account's to-dos as the server has them
//                              ("todos=[ <task>:<planned minutes> ...]")
//   figures <account>          the account's to-dos as the server has them
//                              ("figures=[ <to-date>:<booked> ...]", in
//                              minutes)
//   days <account>             the account's to-dos as the server has them,
//                              each with its booked minutes and timesheet
//                              days ("days=[ <todo>:<booked>:<yyyy-mm-dd>=
//                              <minutes>,...]")
//   approvals                  the to-dos waiting for this account's
//                              approval ("todos=[ <todo>:<booked minutes>
//                              ...]")
//   export-ids <yyyy-mm-dd>    this account's week as CSV: the ID column
//                              of each line ("ids=[ <id> ...]")
//   actual-start <task>        the day the task started, as the server has
//                              it ("start=<yyyy-mm-dd>")
//   subtasks <task>            the ids of its sub-tasks in this profile
//   dump <file>                every object this profile reaches from its
//                              root, one line each: server id, class, image
//   find <class>               server ids of the profile's objects of a class
//   parts <id>                 ids a project, task, account, document
//                              or to-do holds
//   refs <id>                  what its fields and lists name, in image
//                              order ("class=<class> ids=<id>:<class>,...")
//   approval-list <account>    the ids of that list as the server has it
//   password-kind <account>    "hash", "empty" or "other" as received
//   approved <todo>            the days that read approved as the server
//                              has the to-do, with their minutes
//                              ("days=<yyyy-mm-dd>=<minutes>,...")
//   kind <code>                the kind as the server has it ("kind=<name>:
//                              <type>:<decimals>:<used>:<in total>")
#include "SessionCommands.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "DbAccounts.h"
#include "DbTaskDocument.h"
#include "ProjectModel.h"
#include "DbTimesheetDescr.h"
#include "TimesheetAccessManager.h"
#include "TimesheetCsvExport.h"
#include "SessionState.h"

namespace SynchroClient {

void addReadBackCommands(CommandTable& table) {
  table.add("read", [](SessionState& s, const Words& w) -> std::string {
    arguments(w, 1);
    SyncObject* object = s.object(w[1]);
    s.logic.refreshObject(object);
    auto* task = dynamic_cast<InProjCheckoutable*>(object);
    return " name=" + std::string(task ? task->name().c_str() : "") +
           " holder=" + hex(task && task->isCheckedOut() ? task->ownerId() : 0);
  });
  table.add("show", [](SessionState& s, const Words& w) -> std::string {
    // show <id>: the fields the rights guard, as the server has them now.
    arguments(w, 1);
    return " " + s.show(s.object(w[1]));
  });
  table.add("todos", [](SessionState& s, const Words& w) -> std::string {
    // todos <account>: the account's to-dos as the server has them, each
    // with its task and its planned minutes.
    arguments(w, 1);
    return " todos=[" + s.eachServerTodo(w[1], [](TodoElem* todo) {
             TaskTreeNode* task = todo->getTask();
             return hex(task ? SynchroLogic::serverIdOf(task) : 0) + ":" + minutesOf(todo->plannedEffort());
           }) + "]";
  });
  table.add("figures", [](SessionState& s, const Words& w) -> std::string {
    // figures <account>: the account's to-dos as the server has them, each
    // with its approved (to-date) and booked minutes.
    arguments(w, 1);
    return " figures=[" + s.eachServerTodo(w[1], [](TodoElem* todo) {
             return minutesOf(todo->getToDateEffort()) + ":" + minutesOf(todo->bookedEffort());
           }) + "]";
  });
  table.add("days", [](SessionState& s, const Words& w) -> std::string {
    // days <account>: the account's to-dos as the server has them, each
    // with its booked minutes and its timesheet's days
    // ("<todo>:<booked>:<yyyy-mm-dd>=<minutes>,...").
    arguments(w, 1);
    return " days=[" + s.eachServerTodo(w[1], [&](TodoElem* todo) {
             std::string text = minutesOf(todo->bookedEffort()) + ":";
             TaskTimesheet* sheet = todo->timesheet();
             if (!sheet) return text;
             s.logic.refreshObject(sheet);
             const Vexil::DateTime::GDateTime start = sheet->startTime();
             for (std::uint32_t i = 0; i < sheet->dayCount(); ++i) {
               const TaskTimesheet::TimesheetElem day = sheet->elementAt(i);
               if (day.isEmpty()) continue;
               const auto date = Vexil::DateTime::GDateTime::fromParts(start.dayNumber() + std::int32_t(i), 0);
               char when[32];
               std::snprintf(when, sizeof when, "%04d-%02d-%02d", date.year(), date.month(), date.day());
               const std::string minutes =
                   day.valueId == 0 ? std::string("records")
                                    : std::to_string(TaskTimesheet::decodeValue(s.storage.get(), day.valueId, day.value)
                                                         .toGTimeDuration()
                                                         .toMilliseconds() /
                                                     60000);
               text += std::string(text.back() == ':' ? "" : ",") + when + "=" + minutes;
             }
             return text;
           }) + "]";
  });
  table.add("approvals", [](SessionState& s, const Words& w) -> std::string {
    // approvals: the to-dos waiting for this account's approval, as the
    // approvals view lists them, each with its booked minutes.
    arguments(w, 0);
    Account* me = s.host.account;
    if (!me) throw std::runtime_error("no account");
    s.logic.refreshObject(me);
    std::string text;
    for (std::uint32_t i = 0; i < me->todosToApproveCount(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(me->todoToApproveAt(i))) {
        s.logic.refreshObject(todo);
        text += " " + hex(SynchroLogic::serverIdOf(todo)) + ":" +
                std::to_string(todo->bookedEffort().getDuration().toMilliseconds() / 60000);
      }
    return " todos=[" + text + "]";
  });
  table.add("export-ids", [](SessionState& s, const Words& w) -> std::string {
    // export-ids <yyyy-mm-dd>: this account's week exported to CSV as the
    // timesheet view does; the ID column of each data line.
    arguments(w, 1);
    Account* me = s.host.account;
    if (!me) throw std::runtime_error("no account");
    const std::string file = s.folder + "/week.csv";
    const Vexil::DateTime::GDateTime day = dateOf(w[1]);
    AppLogic::exportTimesheetsToCsv({me}, day, day, file, false, true,
                                    [](const Vexil::DateTime::GDateTime&) { return std::string("-"); });
    std::ifstream in(file);
    std::string line, text;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      const std::size_t first = line.find("\",\"");
      if (first != std::string::npos) text += " " + line.substr(first + 3, 5);
    }
    return " ids=[" + text + "]";
  });
  table.add("actual-start", [](SessionState& s, const Words& w) -> std::string {
    // actual-start <task>: the day the task started, as the server has it.
    arguments(w, 1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.logic.refreshObject(task->getExtra());
    const Vexil::DateTime::GDateTime start = task->getExtra()->actualStart();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", start.year(), start.month(), start.day());
    return std::string(" start=") + text;
  });
  table.add("subtasks", [](SessionState& s, const Words& w) -> std::string {
    // subtasks <task>: the ids of its sub-tasks as this profile has them.
    arguments(w, 1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    std::string text;
    for (int i = 0; i < task->subNodeCount(); ++i)
      if (auto* sub = dynamic_cast<TaskTreeNode*>(task->subNode(i))) text += " " + hex(SynchroLogic::serverIdOf(sub));
    return " subtasks=[" + text + "]";
  });
  table.add("dump", [](SessionState& s, const Words& w) -> std::string {
    // dump <file>: every object this profile reaches from its root, one
    // line each: server id, class and its whole image (every field, the
    // references as server ids, blob contents included), in id order.
    arguments(w, 1);
    return " objects=" + std::to_string(s.dump(w[1]));
  });
  table.add("find", [](SessionState& s, const Words& w) -> std::string {
    // find <class>: the server ids of this profile's objects of the class.
    arguments(w, 1);
    std::string text;
    // The local ids from 1, the server's from their first.
    for (std::uint32_t first : {1u, 0x08000001u})
      for (std::uint32_t id = first, misses = 0; misses < 4096; ++id) {
        if (s.storage->checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) {
          ++misses;
          continue;
        }
        misses = 0;
        Vexil::Odb::OdbObject* object = s.storage->findObject(id);
        const auto* descriptor = object ? s.storage->classOf(object) : nullptr;
        if (descriptor && w[1] == descriptor->name && s.storage->hasMasterId(id))
          text += (text.empty() ? "" : ",") + hex(s.storage->getMasterId(id));
      }
    return " ids=" + text;
  });
  table.add("parts", [](SessionState& s, const Words& w) -> std::string {
    // parts <project, task, account, document or to-do>: the server ids of
    // what it holds.
    arguments(w, 1);
    SyncObject* object = s.object(w[1]);
    const auto id = [&](const Vexil::Odb::OdbObject* o) {
      return hex(o && s.storage->hasMasterId(o->getId()) ? s.storage->getMasterId(o->getId()) : 0);
    };
    if (auto* project = dynamic_cast<Project*>(object)) {
      s.logic.refreshProjectFromServer(project);
      return " options=" + id(project->options()) + " list=" + id(project->options()->accessRights()) +
             " root=" + id(project->taskTreeRoot()) + " calendar=" + id(project->workingTime()) +
             " log=" + id(project->rawLog()) + " folder=" + id(project->folder()) +
             " attributes=" + id(project->taskAttributes()) + " details=" + id(project->options()->accountParams()) + " group=" + hex(s.storage->getMasterId(project->groupId()));
    }
    s.logic.refreshObject(object);
    if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
      TaskTreeNodeExtra* extra = task->getExtra();
      if (extra) s.logic.refreshObject(extra);
      return " extra=" + id(extra) + " list=" + id(extra ? extra->accessRights() : nullptr) +
             " todos=" + id(task->todoList()) + " root=" + id(task->root()) + " parent=" + id(task->parent()) +
             " assignments=" + id(task->assignments());
    }
    if (auto* account = dynamic_cast<Account*>(object))
      return " group=" + hex(s.storage->getMasterId(account->groupId())) + " todolist=" + id(account->todoList()) + " details=" + id(account->customDetails()) +
             " notes=" + id(account->notifications()) +
             " timesheet=" + id(account->todoList() ? account->todoList()->timesheetBlob() : nullptr);
    if (auto* document = dynamic_cast<TaskDocument*>(object))
      return " revision=" + id(document->revisionCount() ? document->revision(0) : nullptr) +
             " revisions=" + std::to_string(document->revisionCount()) + " content=" + id(document->contentObject()) +
             " extra=" + id(document->extra());
    if (auto* todo = dynamic_cast<TodoElem*>(object))
      return " register=" + id(todo->notifyRegister()) + " timesheet=" + id(todo->timesheet());
    throw std::runtime_error("no parts");
  });
  table.add("refs", [](SessionState& s, const Words& w) -> std::string {
    // refs <id>: what the object's fields and lists name, in image order:
    // "ids=<id>:<class>,..." (0 for none, "?" for a class not known here).
    arguments(w, 1);
    if (w[1].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[1]))) s.logic.getObjectRecursive(idOf(w[1]));
    SyncObject* object = s.object(w[1]);
    s.logic.refreshObject(object);
    const auto slots = s.idSlots(object);
    std::string text;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      const std::uint32_t id = slots[i]->id;
      const Vexil::Odb::OdbObject* target =
          id && s.storage->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? s.storage->findObject(id) : nullptr;
      text += std::string(i ? "," : "") + hex(id && s.storage->hasMasterId(id) ? s.storage->getMasterId(id) : 0) +
              ":" + (target ? s.storage->classOf(target)->name : id ? "?" : "-");
    }
    return " class=" + std::string(s.storage->classOf(object)->name) + " ids=" + text;
  });
  table.add("approval-list", [](SessionState& s, const Words& w) -> std::string {
    // approval-list <account>: the ids in the account's list as stored.
    arguments(w, 1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    s.logic.refreshObject(account);
    std::string text;
    for (std::uint32_t id : account->todoToApproveIds())
      text += (text.empty() ? "" : ",") + hex(s.storage->getMasterId(id));
    return " ids=" + text;
  });
  table.add("password-kind", [](SessionState& s, const Words& w) -> std::string {
    // password-kind <account>: what this profile received of the account's
    // password ("hash", "empty" or "other").
    arguments(w, 1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    s.logic.refreshObject(account);
    const std::string stored = account->password().c_str();
    return std::string(" password=") + (stored.rfind("$pbkdf2", 0) == 0 ? "hash" : stored.empty() ? "empty" : "other");
  });
  table.add("approved", [](SessionState& s, const Words& w) -> std::string {
    // approved <todo>: the days of the to-do that read approved as the
    // server has it, as the views and the export read them, with their
    // minutes ("days=<yyyy-mm-dd>=<minutes>,...").
    arguments(w, 1);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    s.logic.refreshObject(todo);
    auto* account = dynamic_cast<Account*>(static_cast<SyncObject*>(todo->account()));
    AccountTodoList* list = account ? account->todoList() : nullptr;
    if (!list) throw std::runtime_error("no to-do list");
    s.logic.refreshObject(list);
    if (SyncObject* records = list->timesheetBlob()) s.logic.refreshObject(records);
    TaskTimesheet* sheet = todo->timesheet();
    if (!sheet) return " days=";
    s.logic.refreshObject(sheet);
    // Read afresh: the records as the server has them now.
    AppLogic::TimesheetAccessManager::clearSuspended();
    AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(account);
    struct Release {
      AppLogic::TimesheetAccessManager* m;
      ~Release() { AppLogic::TimesheetAccessManager::release(m); }
    } release{manager};
    std::string text;
    for (std::uint32_t i = 0; i < sheet->dayCount(); ++i) {
      const auto date = Vexil::DateTime::GDateTime::fromParts(sheet->startTime().dayNumber() + std::int32_t(i), 0);
      if (!todo->isTimesheetDayApproved(date.dayNumber())) continue;
      char when[32];
      std::snprintf(when, sizeof when, "%04d-%02d-%02d", date.year(), date.month(), date.day());
      text += std::string(text.empty() ? "" : ",") + when + "=" +
              std::to_string(manager->dayTimeTotal(todo, date).toMilliseconds() / 60000);
    }
    return " days=" + text;
  });
  table.add("kind", [](SessionState& s, const Words& w) -> std::string {
    // kind <code>: the kind as the server has it
    // ("kind=<name>:<type>:<decimals>:<used>:<in total>").
    arguments(w, 1);
    auto* common = DatabaseRoot::commonOf(s.storage.get());
    TimesheetValueDescr* kind =
        common ? common->timesheetValueDescrs()->findById(std::uint16_t(std::stoi(w[1]))) : nullptr;
    if (!kind) throw std::runtime_error("no such kind");
    s.logic.refreshObject(kind);
    return " kind=" + std::string(kind->getName().c_str()) + ":" + std::to_string(kind->type()) + ":" +
           std::to_string(kind->decimals()) + ":" + std::to_string(int(kind->isUsed())) + ":" +
           std::to_string(int(kind->includeInTotal()));
  });
}

}  // namespace SynchroClient
