// A profile storage with a project, a task and the logged-in account's
// to-do on it, and a value kind of every type beside the built-in
// "Standard Hours". The first booking on a task starts it through the
// model's start event, which the event script answers (the operation
// controller's questions are not part of these tests).
#pragma once

#include "PlanningFixture.h"
#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "TimesheetAccessManager.h"

namespace AppLogicTest {

// Adds timesheet data to the planning fixture and opens the account's timesheet manager on it.
// SetUp first puts the process-wide hooks in place, then builds the project, task, value kinds and
// to-do in one block, and only then gets the manager. Tests write and remove values through the
// helpers, each of which runs in a block of its own. TearDown lets go of the managers and the
// locator before the base fixture takes its part down.
class TimesheetFixture : public PlanningFixture {
protected:
  using GDateTime = Vexil::DateTime::GDateTime;
  using GTimeDuration = Vexil::DateTime::GTimeDuration;
  using PolyVar = Vexil::Containers::PolyVar;
  using Manager = AppLogic::TimesheetAccessManager;

  void SetUp() override {
    PlanningFixture::SetUp();
    AppLogic::OperationController::instance().setStorage(nullptr);
    // Looks the list up from the storage it is handed, so it captures nothing and must be set
    // before the block below asks for the kinds.
    setTimesheetValueDescrListLocator(
        [](Vexil::Odb::OdbStorage* s) { return DatabaseRoot::commonOf(s)->timesheetValueDescrs(); });
    // Answers 1 and counts the event, so a test can tell a first booking, which raises starts,
    // from a later one on the same task.
    script.answers[TaskTreeNodeExtra::evStart] = [this](std::intptr_t, std::intptr_t) {
      ++starts;
      return 1;
    };
    inBlock([&] {
      p = project("Payroll project");
      p->options()->setStartDate(GDateTime(2000, 1, 1));
      p->options()->setFinishDate(GDateTime(2100, 1, 1));
      task = addTask(p->taskTreeRoot(), "Build");
      // The plan runs from day(0) to day(25), 4 to 29 March, well inside the project's hundred
      // years.
      task->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 29, 17, 0, 0, 0));
      task->getExtra()->setUpgradedState(1, {}, {});
      TimesheetValueDescrList* kinds = common()->timesheetValueDescrs();
      overtime = kind(kinds, "Overtime", TimesheetValueDescr::vtTime, false);
      numeric = kind(kinds, "Km", TimesheetValueDescr::vtNumeric, false);
      currency = kind(kinds, "Cost", TimesheetValueDescr::vtCurrency, false);
      popup = kind(kinds, "Place", TimesheetValueDescr::vtPopupList, false);
      check = kind(kinds, "Night", TimesheetValueDescr::vtCheckBox, false);
      todo = todoFor(me, task);
    });
    m = Manager::get(me);
  }
  void TearDown() override {
    // The null check covers a SetUp that stopped before the manager was fetched.
    if (m) Manager::release(m);
    Manager::closeAll();
    setTimesheetValueDescrListLocator(nullptr);
    PlanningFixture::TearDown();
  }

  static std::uint16_t kind(TimesheetValueDescrList* kinds, const char* name, std::uint32_t type, bool inTotal) {
    TimesheetValueDescr* k = kinds->createDescr();
    k->setName(name);
    k->setType(type);
    k->setIncludeInTotal(inTotal);
    // The code is what setValue and removeValue take as the id, so the fixture keeps codes and not
    // descriptor pointers.
    return k->code();
  }
  TodoElem* todoFor(TaskTest::FakeAccount* account, TaskTreeNode* t) {
    // The object is placed in the profile storage, so the fixture holds a plain pointer and never
    // deletes it. The last argument is the logged-in account, even when the to-do belongs to
    // another one.
    auto* todo = new (storage.get()) TodoElem(account, t, 0, me);
    people.addTodo(account, todo);
    return todo;
  }
  // 2024-03-04 is a Monday.
  static GDateTime day(int i) { return GDateTime(2024, 3, 4) + GTimeDuration::days(i); }
  static PolyVar hours(int h) { return PolyVar(GTimeDuration::hours(h)); }
  // Days count from Monday 4 March 2024, so d = 2 books on Wednesday the 6th.
  void set(TodoElem* t, int d, std::uint16_t id, const PolyVar& v) { inBlock([&] { m->setValue(t, day(d), id, v); }); }
  void remove(TodoElem* t, int d, std::uint16_t id) { inBlock([&] { m->removeValue(t, day(d), id); }); }

  static constexpr std::uint16_t standard = TimesheetValueDescrList::kStandardHoursId;
  std::uint16_t overtime = 0, numeric = 0, currency = 0, popup = 0, check = 0;
  Project* p = nullptr;
  TaskTreeNode* task = nullptr;
  TodoElem* todo = nullptr;
  Manager* m = nullptr;
  int starts = 0;
};

}  // namespace AppLogicTest
