// The references a put's objects carry, each checked for its class before
// any rule or model call follows it: a rule that follows a task's root to
// an account calls the account's code as a task's. A task's chain of
// parents must end at its root: a task that is its own ancestor is refused.
#pragma once

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

// Null when every reference of the object names nothing or a live object;
// else the reason (a copy older than a deletion here).
const char* goneReference(Vexil::Odb::OdbStorage& storage, Vexil::Sync::SyncObject* object);

// Null when every reference of the object names nothing or an object of
// its class; else the reason.
const char* wrongReference(Vexil::Odb::OdbStorage& storage, Vexil::Sync::SyncObject* object);

}  // namespace TolmServer
