#include "TimesheetModelAccess.h"

#include "DbTodoList.h"
#include "TimesheetAccessManager.h"

namespace AppLogic {

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Sync::SyncObject;

namespace {

// The to-do's account's manager for one question.
class Held {
public:
  explicit Held(const SyncObject* todo)
      : fTodo(const_cast<TodoElem*>(static_cast<const TodoElem*>(todo))),
        fManager(TimesheetAccessManager::get(fTodo->account())) {}
  ~Held() { TimesheetAccessManager::release(fManager); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  TodoElem* todo() const { return fTodo; }
  TimesheetAccessManager* operator->() const { return fManager; }

private:
  // Must stay declared before fManager, whose initializer reads fTodo.
  TodoElem* fTodo;
  TimesheetAccessManager* fManager;
};

}  // namespace

PolyVar TimesheetModelAccess::value(const SyncObject* todo, const TimesheetValueQuery& query, std::uint16_t valueId) {
  Held m(todo);
  return m->sumValues(m.todo(), query.from, query.to, valueId, query.option);
}

GTimeDuration TimesheetModelAccess::dayTimeTotal(const SyncObject* todo, std::int32_t day) {
  Held m(todo);
  return m->dayTimeTotal(m.todo(), GDateTime::fromParts(day, 0));
}

TimesheetModelAccess::Hold& TimesheetModelAccess::holdOf(std::uint32_t accountId) {
  if (!fLast || fLastId != accountId) {
    // Map entries keep their address when others are added and none is erased here, so the
    // remembered pointer stays valid.
    fLast = &fHeld[accountId];
    fLastId = accountId;
  }
  return *fLast;
}

void TimesheetModelAccess::get(const SyncObject* todo) {
  SyncObject* account = static_cast<const TodoElem*>(todo)->account();
  Hold& hold = holdOf(account->getId());
  hold.manager = TimesheetAccessManager::get(account);
  ++hold.count;
}

void TimesheetModelAccess::release(const SyncObject* todo) {
  const std::uint32_t id = static_cast<const TodoElem*>(todo)->account()->getId();
  if (!fLast || fLastId != id) {
    const auto it = fHeld.find(id);
    if (it == fHeld.end()) return;
    fLast = &it->second;
    fLastId = id;
  }
  // A release without a matching get is ignored, so the count never goes below 0.
  if (fLast->count == 0) return;
  --fLast->count;
  TimesheetAccessManager::release(fLast->manager);
}

}  // namespace AppLogic
