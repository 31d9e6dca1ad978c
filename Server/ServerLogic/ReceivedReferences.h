// The references a put's objects carry, each checked for its class before
// any rule or model call follows it: a rule that follows a task's root to
// an account calls the account's code as a task's. A task's chain of
// parents must end at its root: a task that is its own ancestor is refused;
// a folder's sub-folders make a tree likewise.
#pragma once

#include <unordered_set>

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}
class TaskTreeNode;

namespace TolmServer {

// Null when every reference of the object names nothing or a live object;
// else the reason (a copy older than a deletion here).
const char* goneReference(Vexil::Odb::OdbStorage& storage, Vexil::Sync::SyncObject* object);

// The tasks of one put whose parents were seen to end at their root: a
// task below one of them stops there, so a deep tree is walked once.
using TasksEndingAtRoot = std::unordered_set<const TaskTreeNode*>;

// Null when every reference of the object (each own field and each list
// entry, by the class its table entry may hold) names nothing or an object
// of its class; else the reason.
const char* wrongReference(Vexil::Odb::OdbStorage& storage, Vexil::Sync::SyncObject* object,
                           TasksEndingAtRoot* checked = nullptr);

}  // namespace TolmServer
