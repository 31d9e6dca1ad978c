// The test client's commands: to-dos, bookings, approvals and timesheets.
//
//   add-todo <task> <account>  a work assignment and its to-do ("todo=<id>")
//   set-estimate <todo> <days> the to-do's estimated effort
//   book <todo> <yyyy-mm-dd> <minutes> [<kind>]  time in the to-do's
//                              timesheet, as the timesheet view stores a
//                              typed cell, of the default kind or the kind
//                              with that code
//   unlist <todo>              out of this account's approval list, still
//                              marked as listed
//   approve-day <todo> <yyyy-mm-dd>  the day approved, as an approver does
//                              (the window's commands answer the model's
//                              questions as the client frame does)
//   remove-assignment <task> <account>  the assignment and its to-dos
//   delete-todo <todo>         the to-do row removed in the project window
//   add-kind <name>            a timesheet value kind of time, unused
//                              ("kind=<code>")
//   set-day <todo> <yyyy-mm-dd> <minutes>  the day's time written into the
//                              to-do's timesheet (made when it has none),
//                              its pending days left as they were
//   set-record <todo> <yyyy-mm-dd> <minutes>  the day's first value
//                              rewritten where it is kept (a record of the
//                              account's record table for a day of several
//                              kinds), nothing else
//   clear-day <timesheet> <yyyy-mm-dd>, add-planned <task's to-do list>
//                              <minutes>: a day cleared, a total raised
//   edit-kind <code> <field> <value> [<todo> <yyyy-mm-dd> <minutes> [<kind>]]
//                              one field of the kind (name, type, decimals,
//                              used, total) written, with a booking of the
//                              kind (or of the other kind given) in the
//                              same put when one is given
#include "SessionCommands.h"

#include <stdexcept>
#include <string>

#include "DbAccounts.h"
#include "DbTimesheetDescr.h"
#include "ProjectModel.h"
#include "TimesheetAccessManager.h"
#include "SessionState.h"

namespace SynchroClient {

void addWorkCommands(CommandTable& table) {
  table.add("add-todo", [](SessionState& s, const Words& w) -> std::string {
    // add-todo <task> <account>: a work assignment with the account's to-do.
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* account = dynamic_cast<Account*>(s.object(w[2]));
    if (!task || !account) throw std::runtime_error("not a task and an account");
    // A failed assignment (busy, say) leaves the task as it was, not held.
    s.whileHeld({task}, [&] { inBlock([&] { s.logic.addAssignment(account, task, 0); }); });
    TodoElem* todo = s.todoOf(account, task);
    return " todo=" + hex(todo ? SynchroLogic::serverIdOf(todo) : 0);
  });
  table.add("set-estimate", [](SessionState& s, const Words& w) -> std::string {
    // set-estimate <todo> <days>: the to-do's estimated effort.
    arguments(w, 2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    inBlock([&] { todo->setEstimatedEffort(DurationValue(std::stoi(w[2]), 0, 2)); });
    return {};
  });
  table.add("book", [](SessionState& s, const Words& w) -> std::string {
    // book <todo> <yyyy-mm-dd> <minutes> [<kind>]: time in the to-do's
    // timesheet, as the timesheet view stores a typed cell; of the default
    // kind, or of the kind with that code.
    if (w.size() != 5) arguments(w, 3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const Vexil::DateTime::GDateTime day = dateOf(w[2]);
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      TimesheetValueDescrList* kinds = common ? common->timesheetValueDescrs() : nullptr;
      TimesheetValueDescr* kind = !kinds            ? nullptr
                                  : w.size() == 5 ? kinds->findById(std::uint16_t(std::stoi(w[4])))
                                                  : kinds->defaultDescr();
      if (!kind) throw std::runtime_error("no time value kind");
      AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(todo->account());
      struct Release {
        AppLogic::TimesheetAccessManager* m;
        ~Release() { AppLogic::TimesheetAccessManager::release(m); }
      } release{manager};
      manager->setValue(todo, day, kind->code(), Vexil::Containers::PolyVar(time));
    });
    return {};
  });
  table.add("unlist", [](SessionState& s, const Words& w) -> std::string {
    // unlist <todo>: the to-do leaves this account's approval list but stays
    // marked as listed, as a client that passed over this account left it.
    arguments(w, 1);
    Account* me = s.host.account;
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!me || !todo) throw std::runtime_error("no account or not a to-do");
    inBlock([&] { me->removeTodoToApprove(todo); });
    return {};
  });
  table.add("approve-day", [](SessionState& s, const Words& w) -> std::string {
    // approve-day <todo> <yyyy-mm-dd>: the day's booked time moves into the
    // to-date effort, as the approvals view's Approve Day does.
    arguments(w, 2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    inBlock([&] { todo->approveTimesheet(dateOf(w[2]).dayNumber()); });
    return {};
  });
  table.addWindowCommand("remove-assignment", [](SessionState& s, const Words& w) -> std::string {
    // remove-assignment <task> <account>: the account's work assignment and
    // its to-dos, as the assignments dialog's Remove does (its question
    // answered Yes), the task checked out for it and in again.
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    SyncObject* account = s.object(w[2]);
    TaskAssignments* assignments = task ? task->assignments() : nullptr;
    TaskAssignment* assignment = nullptr;
    for (std::uint32_t i = 0; assignments && i < assignments->size(); ++i)
      if (assignments->at(i) && assignments->at(i)->account() == account) assignment = assignments->at(i);
    if (!assignment) throw std::runtime_error("no assignment of the account");
    s.whileHeld({task}, [&] { s.logic.removeAssignment(assignment); });
    return {};
  });
  table.addWindowCommand("delete-todo", [](SessionState& s, const Words& w) -> std::string {
    // delete-todo <todo>: the to-do row removed in the project window, its
    // task checked out for it and in again.
    arguments(w, 1);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    TaskTreeNode* task = todo ? todo->getTask() : nullptr;
    if (!task) throw std::runtime_error("not a task's to-do");
    s.whileHeld({task}, [&] { inBlock([&] { delete todo; }); });
    return {};
  });
  table.add("add-kind", [](SessionState& s, const Words& w) -> std::string {
    // add-kind <name>: a timesheet value kind of time, as the administrator's
    // kinds dialog makes it, unused ("kind=<code>").
    arguments(w, 1);
    TimesheetValueDescr* kind = nullptr;
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      kind = common ? common->timesheetValueDescrs()->createDescr() : nullptr;
      if (!kind) throw std::runtime_error("no kind made");
      kind->setName(w[1].c_str());
      kind->setType(TimesheetValueDescr::vtTime);
      kind->setIncludeInTotal(true);
    });
    return " kind=" + std::to_string(kind->code());
  });
  table.add("set-day", [](SessionState& s, const Words& w) -> std::string {
    // set-day <todo> <yyyy-mm-dd> <minutes>: the day's time written straight
    // into the to-do's timesheet (made when it has none), the day left as
    // pending or approved as it was, as no command of the client writes it.
    arguments(w, 3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      TimesheetValueDescr* kind = common ? common->timesheetValueDescrs()->defaultDescr() : nullptr;
      if (!kind) throw std::runtime_error("no time value kind");
      todo->ensureTimesheet();
      TaskTimesheet* sheet = todo->timesheet();
      sheet->beginModify();
      sheet->setValue(dateOf(w[2]), kind->code(),
                      TaskTimesheet::encodeValue(s.storage.get(), kind->code(), Vexil::Containers::PolyVar(time)));
      sheet->markModified();
    });
    return {};
  });
  table.add("set-record", [](SessionState& s, const Words& w) -> std::string {
    // set-record <todo> <yyyy-mm-dd> <minutes>: the day's first value
    // rewritten where it is kept (for a day of several kinds, a record of
    // the account's record table), nothing else changed.
    arguments(w, 3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(todo->account());
      struct Release {
        AppLogic::TimesheetAccessManager* m;
        ~Release() { AppLogic::TimesheetAccessManager::release(m); }
      } release{manager};
      AppLogic::TimesheetAccessManager::MultiValueIter values(manager, todo, dateOf(w[2]));
      if (!values.isValid()) throw std::runtime_error("no value that day");
      values.setValue(Vexil::Containers::PolyVar(time));
    });
    return {};
  });
  table.add("clear-day", [](SessionState& s, const Words& w) -> std::string {
    // clear-day <timesheet> <yyyy-mm-dd>: the day's value gone.
    arguments(w, 2);
    auto* timesheet = dynamic_cast<TaskTimesheet*>(s.object(w[1]));
    if (!timesheet) throw std::runtime_error("not a timesheet");
    inBlock([&] {
      timesheet->beginModify();
      timesheet->clearDay(dateOf(w[2]));
      timesheet->markModified();
    });
    return {};
  });
  table.add("add-planned", [](SessionState& s, const Words& w) -> std::string {
    // add-planned <task's to-do list> <minutes>: its planned total and its
    // ancestors' grow, no to-do changing.
    arguments(w, 2);
    auto* list = dynamic_cast<TaskTodoList*>(s.object(w[1]));
    if (!list) throw std::runtime_error("not a task's to-do list");
    inBlock([&] { list->addPlannedEffort(DurationValue(Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[2])), 1)); });
    return {};
  });
  table.add("edit-kind", [](SessionState& s, const Words& w) -> std::string {
    // edit-kind <code> <name|type|decimals|used|total> <value> [<todo>
    // <yyyy-mm-dd> <minutes> [<booked kind>]]: one field of the kind
    // written, in the same put as a booking of that kind (or of the booked
    // kind) before it (as book stores it) when one is given.
    if (w.size() != 7 && w.size() != 8) arguments(w, 3);
    auto* common = DatabaseRoot::commonOf(s.storage.get());
    const auto kindOf = [common](const std::string& code) {
      return common ? common->timesheetValueDescrs()->findById(std::uint16_t(std::stoi(code))) : nullptr;
    };
    TimesheetValueDescr* kind = kindOf(w[1]);
    TimesheetValueDescr* booked = w.size() == 8 ? kindOf(w[7]) : kind;
    auto* todo = w.size() >= 7 ? dynamic_cast<TodoElem*>(s.object(w[4])) : nullptr;
    if (!kind || !booked || (w.size() >= 7 && !todo)) throw std::runtime_error("no such kind or to-do");
    inBlock([&] {
      if (todo) {
        AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(todo->account());
        struct Release {
          AppLogic::TimesheetAccessManager* m;
          ~Release() { AppLogic::TimesheetAccessManager::release(m); }
        } release{manager};
        manager->setValue(todo, dateOf(w[5]), booked->code(),
                          Vexil::Containers::PolyVar(Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[6]))));
      }
      const std::string& field = w[2];
      if (field == "name")
        kind->setName(w[3].c_str());
      else if (field == "type")
        kind->setType(std::uint32_t(std::stoul(w[3])));
      else if (field == "decimals")
        kind->setDecimals(std::uint8_t(std::stoul(w[3])));
      else if (field == "used")
        kind->setUsed(w[3] == "1");
      else if (field == "total")
        kind->setIncludeInTotal(w[3] == "1");
      else
        throw std::runtime_error("no such field");
    });
    return {};
  });
}

}  // namespace SynchroClient
