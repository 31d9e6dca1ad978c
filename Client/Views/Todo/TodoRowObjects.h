// Grid rows of the views keep object ids, never pointers: these resolve an
// id to the live object at the moment of use (null once it is gone).
#pragma once

#include <cstdint>

class TaskDocument;
class TaskTreeNode;
class TodoElem;
namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

namespace TodoViews {

// The live object of that id, without the storage's error event; null for
// a freed or unknown id.
Vexil::Odb::OdbObject* liveObject(Vexil::Odb::OdbStorage* storage, std::uint32_t id);
TodoElem* liveElement(Vexil::Odb::OdbStorage* storage, std::uint32_t id);
TaskDocument* liveDocument(Vexil::Odb::OdbStorage* storage, std::uint32_t id);
// The element's task; null for an element outside any task list.
TaskTreeNode* elementTask(const TodoElem* element);

}  // namespace TodoViews
