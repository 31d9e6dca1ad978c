// Upgrades of stored accounts, groups and directories: the steps both
// builds share and the image fix-up.
#include "DbAccountsUpgrade.h"

#include <cstring>

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbGrades.h"
#include "DbNotify.h"
#include "DbTodoList.h"
#include "DbStateModel.h"
#include "TaskModelSeam.h"
#include "_OdbStorage.h"
#include "_OdbUpgrade.h"

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbObjPtrVectorBase;
using Vexil::Sync::SyncObject;

namespace {

// Naming fOwner through a derived struct satisfies protected access, while the resulting member
// pointer has the base's type and so applies to vectors of any element class.
struct OwnerAccess : OdbObjPtrVectorBase {
  static constexpr std::uint8_t OdbObjPtrVectorBase::*owner = &OwnerAccess::fOwner;
};

// Images stored before version 3 had other bytes where the explicit-rights
// index now lies.
bool fixupAccountImage(OdbObject* object, const void*, std::uint32_t storedVersion, std::uint32_t, bool) {
  // Works on the raw image by byte offset: for stored versions 0 to 2, bytes 102 to 113 are zeroed
  // so that leftovers are not taken for index contents.
  if (storedVersion < 3) std::memset(reinterpret_cast<char*>(object) + 102, 0, 12);
  return true;
}

// Constructing this object during static initialization ties the hook to the class name; nothing
// in this file calls it directly.
Vexil::Odb::OdbUpgradeHookRegistration accountFixup("Account", &fixupAccountImage);

}  // namespace

void AccountUpgrade::setVectorOwners(Accounts* directory) {
  directory->fAccounts.*OwnerAccess::owner = 1;
  directory->fGroups.*OwnerAccess::owner = 1;
}

// Each step tests the stored version for itself, so an old account falls through all later steps:
// version 17 takes those at 17, 18 and 19, and version 20 takes none. Two-bit option fields are
// cleared with the mask 3 and then set to 1, which leaves neighbouring bits alone.
void AccountUpgrade::recentAccountSteps(Account* a, std::uint32_t v) {
  if (v <= 15) a->fOptions = (a->fOptions & ~(3u << Account::kCanLogInShift)) | (1u << Account::kCanLogInShift);
  if (v <= 16) {
    for (unsigned shift : {unsigned(Account::kViewAccountDetailsShift), unsigned(Account::kViewProjectDetailsShift),
                           unsigned(Account::kViewDocumentsShift)})
      a->fOptions = (a->fOptions & ~(3u << shift)) | (1u << shift);
  }
  if (v <= 17) {
    a->fOptions &= ~Account::kSpecificColourBit;
    // The disabled state moves from bit 24 of fOldFlags to kDisabledBit: 0x01000000 there sets the
    // bit, 0 clears it.
    const bool disabled = (a->fOldFlags >> 24) & 1u;
    a->fOptions = disabled ? a->fOptions | Account::kDisabledBit : a->fOptions & ~Account::kDisabledBit;
    a->fColour = 0;
  }
  if (v <= 18) std::memset(static_cast<void*>(&a->fExplicitRights), 0, sizeof a->fExplicitRights);
  if (v <= 19) std::memset(static_cast<void*>(&a->fTodosToApprove), 0, sizeof a->fTodosToApprove);
}

// Later steps build on earlier ones, for example on the to-do list made at version 4, so their
// order must stay.
void AccountUpgrade::olderAccountSteps(Account* a, std::uint32_t v) {
  Vexil::Odb::OdbStorage* store = a->storage();
  if (v <= 3 && !a->fNotifications.get()) a->fNotifications = new (store) AccountNotifications(a);
  if (v <= 4) {
    // The old to-do vector lay where the to-do list reference and the
    // unused bytes after it are now.
    auto& old = reinterpret_cast<Vexil::Odb::OdbObjPtrVector<SyncObject>&>(a->fTodoList);
    AccountTodoList* list = AccountTodoList::create(store);
    const bool tasksKnown = TaskModel::installed();
    for (std::uint32_t i = 0; i < old.size(); ++i) {
      // The target is fetched before its id is zeroed, since the id is what leads to it. Null
      // entries are not carried over.
      SyncObject* todo = old.at(i);
      old.idAt(i).setId(0);
      if (!todo) continue;
      list->add(todo);
      // Without an installed task model the state stays null, and the to-do moves over without
      // being marked closed.
      const TaskStateDescr* state = tasksKnown ? TaskModel::current().todoTaskState(todo) : nullptr;
      if (state && state->group() == TaskStateDescr::sgClosed) list->makeClose(todo);
    }
    old.setSizeDiscard(0);
    // Zeroing the vector's bytes makes the assignment below start from a null reference. The old
    // alias must not be used after this.
    std::memset(static_cast<void*>(&a->fTodoList), 0, sizeof a->fTodoList + sizeof a->fUnused2);
    a->fTodoList = list;
  }
  if (v <= 6) {
    a->fOptions &= ~(Account::kGanttBit | Account::kMilestoneBit);
    a->fTimesheetUser = Account::rsFromGroups;
  }
  if (v <= 7)
    a->fOptions = (a->fOptions & ~(3u << Account::kCreateProjectsShift)) | (1u << Account::kCreateProjectsShift);
  if (v <= 9) {
    Accounts* directory = a->directory();
    auto heldByActiveAccount = [&](const SyncObject* todo) {
      for (std::uint32_t k = 0; directory && k < directory->count(); ++k) {
        AccountTodoList* list = directory->at(k)->todoList();
        for (std::uint32_t j = 0; list && j < list->count(); ++j)
          if (list->at(j) == todo) return true;
      }
      return false;
    };
    // Walking down from the end means a removal never shifts entries still to be visited: three
    // entries are taken as 2, 1, 0.
    for (std::uint32_t i = a->fTodosToApprove.size(); i-- > 0;)
      if (!heldByActiveAccount(a->fTodosToApprove.at(i))) a->fTodosToApprove.remove(i, false);
  }
  if (v <= 10)
    a->fOptions = (a->fOptions & ~(3u << Account::kTodoListUserShift)) | (1u << Account::kTodoListUserShift);
  if (v <= 11) a->fOptions &= ~Account::kDeletedBit;
  if (v <= 12) {
    a->createUuid();
    // This check has to follow the step that clears kDeletedBit for versions up to 11.
    if (a->isDeleted())
      if (Accounts* directory = a->directory()) directory->fDeleted.append(a);
  }
}

void AccountUpgrade::directorySteps(Accounts* d, std::uint32_t v) {
  Vexil::Odb::OdbStorage* store = d->storage();
  const std::uint32_t g = d->groupId();
  if (v <= 3) {
    if (!d->fEmploymentStates.get()) d->fEmploymentStates = new (store) EmploymentStatusList(g);
    if (!d->fGrades.get()) d->fGrades = new (store) AccountGradeList(g);
  }
  if (v <= 4) setVectorOwners(d);
  if (v <= 5 && !d->findGroup("Stage Managers")) {
    auto* group = new (store) AccountGroup(d, "Stage Managers");
    group->setCanManageProjects(true);
    d->addGroup(group);
  }
  if (v <= 8) {
    for (std::uint32_t i = 0; i < d->count(); ++i) {
      Account* account = d->at(i);
      // The id is zeroed first so that the assignment does not treat stored bytes as an earlier
      // reference. The values object goes into the account's own group.
      account->fCustomDetails.setId(0);
      account->fCustomDetails = new (store) AccountParams(account->groupId());
    }
    d->fDescrs.setId(0);
    d->fDescrs = new (store) AccountExtraParamDescrList(g);
    d->addAccountDefaultParams(d->fDescrs.get());
    d->fDescrs->setDefaultLayout();
  }
  if (v <= 9) {
    // Memberships are rebuilt from the accounts' side. All member lists are emptied before any is
    // filled, because one account may add itself to several groups.
    for (std::uint32_t i = 0; i < d->groupCount(); ++i) d->group(i)->fMembers.setSizeDiscard(0);
    for (std::uint32_t i = 0; i < d->count(); ++i) {
      Account* account = d->at(i);
      for (std::uint32_t k = 0; k < account->groupCount(); ++k) {
        AccountGroup* group = account->groupAt(k);
        if (!group) continue;
        bool found = false;
        // Inserting at the position the search reports keeps the list in the order later searches
        // rely on. A user id already present is not added again.
        const std::uint32_t p = AccountKeys::search(group->fMembers, account->userId().c_str(), found);
        if (!found) group->fMembers.insertAt(p, account);
      }
    }
  }
}

// The same in both builds.
void AccountGroup::postUpgrade(OdbObject* object, std::uint32_t v) {
  auto* group = static_cast<AccountGroup*>(object);
  std::uint32_t& o = group->fOptions;
  if (v == 0) o &= ~kTimesheetUser;
  if (v <= 1) {
    // The complement binds before the OR, so bits 8 to 23 are cleared except kManageProjects.
    // kCreateProjects then copies that bit.
    o &= ~0x00FFFF00u | kManageProjects;
    o = (o & kManageProjects) ? o | kCreateProjects : o & ~kCreateProjects;
  }
  if (v <= 2) o |= kTodoListUser;
  // The first match wins, so kSysAdmin outranks the project rights. kCreateProjects may have been
  // set just above, which is why the colour comes after it.
  if (v <= 4)
    group->fColour = (o & kSysAdmin) ? 0x0000FF : (o & (kManageProjects | kCreateProjects)) ? 0x00C8FF : 0x00FF00;
  if (v <= 5) o |= kCanLogIn;
  if (v <= 6) {
    o |= kViewDocuments;
    const bool details = o & (kManageProjects | kCreateProjects | kSysAdmin);
    o = details ? o | kViewProjectDetails : o & ~kViewProjectDetails;
    o = (o & kSysAdmin) ? o | kViewAccountDetails : o & ~kViewAccountDetails;
  }
}
