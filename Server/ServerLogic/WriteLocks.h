// Write locks by right. A connection write-locks an object or a group
// (request 128 with its lock flag, 132, 133, and the groups a put lists)
// only where its account may change the object, or for a group some object
// the group holds: what the client's own commands lock before a change. A
// lock taken without such a right would hold up every writer of what it
// covers until the connection let go.
#pragma once

#include "ProjectWriteRules.h"
#include "WriteSession.h"

namespace Vexil::Sync {
class SyncGroupId;
class SyncObject;
}  // namespace Vexil::Sync

namespace TolmServer {

class WriteLocks {
public:
  // Null when the lock may be taken, else the reason.
  const char* mayLockObject(const WriteSession& session, Vexil::Sync::SyncObject* object);
  const char* mayLockGroup(const WriteSession& session, Vexil::Sync::SyncGroupId* group);

private:
  // Its own rules: a lock is asked between a put's requests, not in them.
  ProjectWriteRules fRules;
};

}  // namespace TolmServer
