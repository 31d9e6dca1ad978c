#include "WriteLocks.h"

#include "DbAccounts.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"
#include "_SyncServerMngr.h"

namespace TolmServer {

using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

const char* WriteLocks::mayLockObject(const WriteSession& session, SyncObject* object) {
  if (!session.account) return "a web session may not write";
  if (session.administrator) return nullptr;
  // A group's record stands for the group.
  if (auto* group = dynamic_cast<SyncGroupId*>(object); group && group->groupId() == group->getId())
    return mayLockGroup(session, group);
  // Refused with the reason of the rule that would refuse the change.
  return fRules.mayChangeStored(session, object);
}

const char* WriteLocks::mayLockGroup(const WriteSession& session, SyncGroupId* group) {
  if (!session.account) return "a web session may not write";
  if (session.administrator) return nullptr;
  // The group's objects from its first, each read and let go in turn.
  auto& groups = Vexil::Sync::SyncServerManager::instance();
  Vexil::Sync::ChangedObjectsIterator walk;
  SyncGroupId* const list[] = {group};
  bool again = false;
  for (SyncObject* object = groups.firstChangedObject(walk, list, 1, Vexil::Sync::SyncTimeStamp(), nullptr,
                                                      group->getId(), nullptr);
       object; object = groups.nextChangedObject(walk)) {
    if (object == static_cast<SyncObject*>(group)) continue;
    const char* refused = fRules.mayChangeStored(session, object, again);
    again = true;
    if (!refused) {
      session.storage->unlock(object->getId());
      return nullptr;
    }
  }
  return "no write right on anything the group holds";
}

}  // namespace TolmServer
