// Which objects a data connection may send (request 129). Each check
// answers null when allowed, else the reason, which is logged. A refusal of
// the form of what is sent (a class that is not synchronised, an object
// changing its class, a group the transaction did not lock) ends the
// connection; a refusal by the account's rights rolls the put back,
// answers the refusal with its reason and leaves the connection usable.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "ForcedCheckin.h"
#include "OtherAccountChanges.h"
#include "ProjectWriteRules.h"
#include "WriteLocks.h"
#include "WriteSession.h"

class Account;

namespace Vexil::Odb {
class OdbObject;
class OdbStorage;
}  // namespace Vexil::Odb

namespace Vexil::Sync {
class SyncGroupId;
class SyncObject;
}  // namespace Vexil::Sync

namespace TolmServer {

class WritePolicy {
public:
  virtual ~WritePolicy() = default;
  // An object already stored (of class `storedClass`) that the client names
  // in its list, before it leaves its chain.
  virtual const char* mayReplace(const WriteSession& session, Vexil::Sync::SyncObject* stored,
                                 const char* storedClass) = 0;
  // An object image about to be read: its class as sent; `stored` is the
  // object of its id here (null for a new one), of class `storedClass`.
  virtual const char* mayReceive(const WriteSession& session, const char* className,
                                 Vexil::Odb::OdbObject* stored, const char* storedClass) = 0;
  // Before the image overwrites `stored`: keeps what the comparison after
  // the read needs.
  virtual void noteBefore(Vexil::Odb::OdbObject* stored) = 0;
  // The object as stored after its image was read.
  virtual const char* mayKeep(const WriteSession& session, Vexil::Sync::SyncObject* received, bool isNew) = 0;
  // An image sent under a server id that names no live object: the object
  // was deleted here since the client read it.
  virtual void noteGone(const char* /*className*/, std::uint32_t /*objectId*/) {}

  // ---- rights of the account ----
  virtual void beginPut() {}
  // A stored object the put names, as it is before the put.
  virtual const char* mayReplaceByRights(const WriteSession&, Vexil::Sync::SyncObject*) { return nullptr; }
  // Once every stored object named passed mayReplaceByRights; `objectId`
  // names the refused one.
  virtual const char* mayReplaceAllByRights(std::uint32_t&) { return nullptr; }
  // Once every object of the put is in; `objectId` names the refused one.
  virtual const char* mayFinishByRights(const WriteSession&, std::uint32_t&) { return nullptr; }

  // ---- the rights at the commit ----
  // A new transaction: what the last one's puts stood on is forgotten.
  virtual void beginTransaction() {}
  // Right before the commit: null when the rights the transaction's puts
  // were judged by read the same as committed now, else why not;
  // `objectId` names the object.
  virtual const char* mayCommitByRights(const WriteSession&, std::uint32_t&) { return nullptr; }

  // ---- write locks (128 with its lock flag, 132, 133, a put's groups) ----
  // Null when the account may take the lock (WriteLocks), else the reason.
  virtual const char* mayLockObject(const WriteSession&, Vexil::Sync::SyncObject*) { return nullptr; }
  virtual const char* mayLockGroup(const WriteSession&, Vexil::Sync::SyncGroupId*) { return nullptr; }
};

// Synchronised classes only; an object lies in a group this transaction
// locked; each class by its rule (WriteRuleTable), administrators passing
// every rule; the references of what arrives checked for their class
// first; every object named is sent, once; a hold is taken in the
// sender's own name only; an object checked out by another account changes
// only by its holder's changes and check-in, or by an administrator's
// forced check-in (ForcedCheckin); a write lock only with a
// right to change what it covers (WriteLocks).
class StandardWritePolicy final : public WritePolicy {
public:
  StandardWritePolicy() { fProjectRules.noteRightsReadIn(&fRightsRead); }
  const char* mayReplace(const WriteSession& session, Vexil::Sync::SyncObject* stored,
                         const char* storedClass) override;
  const char* mayReceive(const WriteSession& session, const char* className, Vexil::Odb::OdbObject* stored,
                         const char* storedClass) override;
  void noteBefore(Vexil::Odb::OdbObject* stored) override;
  const char* mayKeep(const WriteSession& session, Vexil::Sync::SyncObject* received, bool isNew) override;
  void noteGone(const char* className, std::uint32_t objectId) override;
  void beginPut() override;
  const char* mayReplaceByRights(const WriteSession& session, Vexil::Sync::SyncObject* stored) override;
  const char* mayReplaceAllByRights(std::uint32_t& objectId) override;
  const char* mayFinishByRights(const WriteSession& session, std::uint32_t& objectId) override;
  void beginTransaction() override { fRightsRead.clear(); }
  const char* mayCommitByRights(const WriteSession& session, std::uint32_t& objectId) override;
  const char* mayLockObject(const WriteSession& session, Vexil::Sync::SyncObject* object) override;
  const char* mayLockGroup(const WriteSession& session, Vexil::Sync::SyncGroupId* group) override;

private:
  // The first refusal met while the images are read, answered once the
  // put is in.
  void refuseLater(const char* reason, std::uint32_t objectId);
  // A put admitted by the administrator's right stands on it.
  void noteAdministrator(const WriteSession& session);

  RightsRead fRightsRead;
  ProjectWriteRules fProjectRules;
  WriteLocks fLocks;
  OtherAccountChanges fOtherAccounts;
  ForcedCheckin fForcedCheckin;
  const char* fRefusal = nullptr;
  std::uint32_t fRefusedId = 0;
  std::set<std::uint32_t> fNamed, fJudged;
  std::set<std::uint32_t> fReceived;
  std::map<std::uint32_t, std::string> fPasswords;      // account -> its stored password
  std::map<std::uint32_t, std::string> fKeptPasswords;  // account sent without it -> kept
  std::uint32_t fHolderBefore = 0;
  std::uint32_t fIdBefore = 0;
};

}  // namespace TolmServer
