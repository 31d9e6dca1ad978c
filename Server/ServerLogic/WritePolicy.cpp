/*
 * Judges a put step by step, each step leaving notes for the later ones. beginPut clears the
 * notes, the stored objects the put names are looked at first, then each image passes mayReceive,
 * noteBefore and mayKeep, and mayFinishByRights gives the verdict on the whole. A refusal of form
 * is returned at once, while one met in mayKeep that concerns rights is held back until the end.
 * The rights read on the way outlast the put, since they are compared again at the commit.
 */
#include "WritePolicy.h"

#include <cstring>

#include "DbAccounts.h"
#include "ReceivedReferences.h"
#include "WriteRuleTable.h"
#include "_OdbClassDef.h"
#include "_OdbStorage.h"
#include "_SyncObject.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;

namespace {

// The class itself counts as derived from `base`. An unknown class, or the top of the chain
// without a match, gives false.
bool derivesFrom(const char* className, const char* base) {
  // Bounded: a broken parent chain must not loop.
  for (int depth = 0; className && *className && depth < 64; ++depth) {
    if (std::strcmp(className, base) == 0) return true;
    const Vexil::Odb::OdbClassDescriptor* d = Vexil::Odb::findClassDescriptor(className);
    if (!d) return false;
    className = d->parentName;
  }
  return false;
}

// A session without a set of locked groups has locked none.
bool inLockedGroup(const WriteSession& session, std::uint32_t group) {
  return session.lockedGroups && session.lockedGroups->count(group);
}

}  // namespace

// fRightsRead is left alone here: the commit answers for all puts of the transaction, so only
// beginTransaction clears it.
void StandardWritePolicy::beginPut() {
  fProjectRules.beginPut();
  fOtherAccounts.beginPut();
  fForcedCheckin.beginPut();
  fRefusal = nullptr;
  fRefusedId = 0;
  fNamed.clear();
  fJudged.clear();
  fReceived.clear();
  fPasswords.clear();
  fKeptPasswords.clear();
}

// The first refusal stays, so that the reason and the object id answered belong together.
void StandardWritePolicy::refuseLater(const char* reason, std::uint32_t objectId) {
  if (fRefusal) return;
  fRefusal = reason;
  fRefusedId = objectId;
}

// Makes the administrator's right one of those compared at the commit: a put let through by it
// does not commit once that right reads differently.
void StandardWritePolicy::noteAdministrator(const WriteSession& session) {
  if (session.account && session.administrator)
    fRightsRead.note(session.account->getId(), RightsRead::Field::administrator, 0, 1);
}

const char* StandardWritePolicy::mayCommitByRights(const WriteSession& session, std::uint32_t& objectId) {
  return fRightsRead.standNow(*session.storage, objectId);
}

const char* StandardWritePolicy::mayReplace(const WriteSession& session, SyncObject* stored, const char* storedClass) {
  if (!session.account) return "a web session may not write";
  noteAdministrator(session);
  if (!inLockedGroup(session, stored->groupId())) return "the object's group is not locked by this transaction";
  // From here on the put owes an image of this object; mayFinishByRights refuses it when none
  // came.
  fNamed.insert(stored->getId());
  if (session.administrator) {
    // The state under another account's hold has to be noted while it is still the stored one;
    // mayKeep later asks whether the image did no more than release it.
    const std::uint32_t holder = stored->checkoutHolderId();
    if (holder && holder != session.account->getId()) fForcedCheckin.noteBefore(stored);
  }
  // The same address means the sender's own record, which is told apart from other accounts'
  // records.
  if (!session.administrator && storedClass && std::strcmp(storedClass, "Account") == 0)
    fOtherAccounts.named(stored->getId(), static_cast<OdbObject*>(stored) == static_cast<OdbObject*>(session.account));
  return nullptr;
}

const char* StandardWritePolicy::mayReplaceByRights(const WriteSession& session, SyncObject* stored) {
  // Named twice, an object would leave its group's chain twice.
  if (!fJudged.insert(stored->getId()).second)
    return classRefusal(stored->getClass()->name, "named twice in one put");
  // Only noted here; the rules judge all named objects together in mayReplaceAllByRights.
  fProjectRules.noteStored(session, stored);
  return nullptr;
}

const char* StandardWritePolicy::mayReplaceAllByRights(std::uint32_t& objectId) {
  return fProjectRules.mayReplaceAll(objectId);
}

const char* StandardWritePolicy::mayLockObject(const WriteSession& session, SyncObject* object) {
  return fLocks.mayLockObject(session, object);
}

const char* StandardWritePolicy::mayLockGroup(const WriteSession& session, Vexil::Sync::SyncGroupId* group) {
  return fLocks.mayLockGroup(session, group);
}

const char* StandardWritePolicy::mayReceive(const WriteSession& session, const char* className, OdbObject* stored,
                                            const char* storedClass) {
  if (!session.account) return "a web session may not write";
  noteAdministrator(session);
  if (!derivesFrom(className, "SyncObject")) return "not a synchronised class";
  if (stored) {
    // Compared by exact name, so even a class derived from the stored one is refused.
    if (!storedClass || std::strcmp(storedClass, className) != 0) return "an object may not change its class";
  }
  return nullptr;
}

// Has to run before the image is read, which overwrites the values kept here. A null `stored` sets
// holder and id to 0, so nothing of the previous object is taken for this one's.
void StandardWritePolicy::noteBefore(OdbObject* stored) {
  fProjectRules.noteBefore(stored);
  fHolderBefore = 0;
  fIdBefore = stored ? stored->getId() : 0;
  if (auto* sync = dynamic_cast<SyncObject*>(stored)) fHolderBefore = sync->checkoutHolderId();
  if (auto* account = dynamic_cast<Account*>(stored)) {
    // emplace keeps the first entry: should the account come twice, the password of the first
    // image does not replace the stored one.
    fPasswords.emplace(account->getId(), account->password().c_str());
    fOtherAccounts.noteBefore(account);
  }
}

// The only object let in without a locked group is a new one that is its own group, as nobody
// could have locked that before it existed. Other refusals here wait for mayFinishByRights.
const char* StandardWritePolicy::mayKeep(const WriteSession& session, SyncObject* received, bool isNew) {
  if (!inLockedGroup(session, received->groupId()) && !(isNew && received->groupId() == received->getId()))
    return "the object's group is not locked by this transaction";
  if (!fReceived.insert(received->getId()).second)
    refuseLater(classRefusal(received->getClass()->name, "sent twice in one put"), received->getId());
  // A hold is taken in the sender's own name only: one in another's name
  // would lock everyone else out until an administrator's forced check-in.
  const std::uint32_t holderBefore = !isNew && fIdBefore == received->getId() ? fHolderBefore : 0;
  // Example with sender 30: a holder going from 0 to 30 passes, from 0 to 12 is refused here, and
  // 12 staying 12 passes here but is stopped by the next check.
  const std::uint32_t holderNow = received->checkoutHolderId();
  if (holderNow && holderNow != holderBefore && (!session.account || holderNow != session.account->getId()))
    refuseLater(classRefusal(received->getClass()->name, "checked out in another account's name"), received->getId());
  if (!isNew && fIdBefore == received->getId() && fHolderBefore) {
    // Held by another account: only its holder changes it (that covers the
    // holder's check-in), and nobody takes it over; an administrator may
    // release the hold and change nothing else.
    const std::uint32_t own = session.account ? session.account->getId() : 0;
    // A session without an account has 0 as its own id, which never equals the holder, so it
    // changes nothing that is held.
    if (fHolderBefore != own && !(session.administrator && fForcedCheckin.onlyReleased(received)))
      refuseLater("the object is checked out by another account", received->getId());
  }
  if (auto* account = dynamic_cast<Account*>(received)) {
    // Sessions receive no other account's password: what comes back
    // without it keeps the stored one.
    auto stored = fPasswords.find(account->getId());
    // Only noted: the stored password is put back once the whole put is admitted. The sender's own
    // record is left out, so an empty password there is taken as sent.
    if (!isNew && account != session.account && stored != fPasswords.end() && !stored->second.empty() &&
        account->password().isEmpty())
      fKeptPasswords[account->getId()] = stored->second;
    if (!session.administrator) {
      if (isNew) refuseLater("Account: only an administrator creates accounts", received->getId());
      fOtherAccounts.received(account);
    }
  }
  fProjectRules.noteReceived(received, isNew);
  return nullptr;
}

void StandardWritePolicy::noteGone(const char* className, std::uint32_t objectId) {
  refuseLater(classRefusal(className, "deleted from the server by another user"), objectId);
}

// The order matters: a refusal kept from the reading comes first, then objects named but not sent,
// then references, and the rules that follow those references last. Administrators skip only the
// last step.
const char* StandardWritePolicy::mayFinishByRights(const WriteSession& session, std::uint32_t& objectId) {
  if (fRefusal) {
    objectId = fRefusedId;
    return fRefusal;
  }
  // Example: with 4 and 9 named and 9 and 11 received, 4 is refused; 11 was not named and is no
  // fault here.
  for (std::uint32_t id : fNamed)
    if (!fReceived.count(id)) {
      objectId = id;
      // The id is checked first, since the object may no longer be there; the refusal then says
      // "object" in place of its class.
      const Vexil::Odb::OdbObject* named =
          session.storage->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? session.storage->findObject(id) : nullptr;
      return classRefusal(named ? named->getClass()->name : "object", "named in the put but not sent");
    }
  // Every reference checked for its class before a rule follows it; one
  // to an object gone from here (a stale copy's) is followed by nobody.
  TasksEndingAtRoot checked;
  for (std::uint32_t id : fReceived)
    if (auto* object = dynamic_cast<SyncObject*>(session.storage->findObject(id))) {
      if (const char* gone = goneReference(*session.storage, object)) {
        objectId = id;
        return gone;
      }
      if (const char* wrong = wrongReference(*session.storage, object, &checked)) {
        objectId = id;
        return wrong;
      }
    }
  if (session.account && !session.administrator) {
    // Handed the project rules as well, and asked before they give their own verdict.
    if (const char* refusal = fOtherAccounts.mayFinish(session, fProjectRules, objectId)) return refusal;
    if (const char* refusal = fProjectRules.mayFinish(session, objectId)) return refusal;
  }
  // Admitted: the records that came without their password keep it.
  for (const auto& [id, password] : fKeptPasswords)
    if (auto* account = dynamic_cast<Account*>(session.storage->findObject(id)))
      account->keepStoredPassword(password.c_str());
  return nullptr;
}

}  // namespace TolmServer
