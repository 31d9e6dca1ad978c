/*
 * Turns a stored object id into a typed pointer. Both typed lookups go through liveObject and then
 * cast, so an id that now belongs to an object of another class also gives null.
 */
#include "TodoRowObjects.h"

#include "DbTask.h"
#include "DbTaskDocument.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"

namespace TodoViews {

Vexil::Odb::OdbObject* liveObject(Vexil::Odb::OdbStorage* storage, std::uint32_t id) {
  // The allocation check comes before findObject, so an id that is not allocated never reaches it.
  if (!storage || id == 0 || storage->checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) return nullptr;
  return storage->findObject(id);
}

TodoElem* liveElement(Vexil::Odb::OdbStorage* storage, std::uint32_t id) {
  return dynamic_cast<TodoElem*>(liveObject(storage, id));
}

TaskDocument* liveDocument(Vexil::Odb::OdbStorage* storage, std::uint32_t id) {
  return dynamic_cast<TaskDocument*>(liveObject(storage, id));
}

TaskTreeNode* elementTask(const TodoElem* element) {
  // getTask asserts on an element without a task list.
  return element && element->taskTodoList() ? element->getTask() : nullptr;
}

}  // namespace TodoViews
