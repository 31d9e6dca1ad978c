/*
 * Implements the account directory: accounts and groups in lists sorted by user id and by name,
 * found by binary search with one shared comparison. Membership is stored on both sides, so
 * joining, leaving and deleting change the account and the group together. Setters,
 * keepStoredPassword excepted, bracket a change between beginModify and markModified. A deleted
 * account is stripped and moved to a separate list, while a deleted group is destroyed. A login
 * runs from the directory's search through the password check to the account's rights.
 * createDirectory builds the starting content.
 */
#include "DbAccounts.h"

#include <cstddef>
#include <cstring>

#include "CustomDetails.h"
#include "DbCustomDetails.h"
#include "DbGrades.h"
#include "DbNotify.h"
#include "DbOrgStruct.h"
#include "DbPassword.h"
#include "_OdbTransfer.h"
#include "DbTodoList.h"
#include "TaskModelSeam.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncObject;

ODB_REGISTER_CLASS_EX(Account, "Account", "MutableSyncObject", 20, nullptr, &Account::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(AccountGroup, "AccountGroup", "MutableSyncObject", 7, nullptr, &AccountGroup::postUpgrade, 100, 0)
ODB_REGISTER_CLASS_EX(Accounts, "Accounts", "MutableSyncObject", 10, nullptr, &Accounts::postUpgrade, 99, 0)

#define MODEL_ENTRY_TRACE(label)     \
  DTRACE_SCOPE();                    \
  DTRACE(label "(this=%p, id=%X)", static_cast<const void*>(this), unsigned(getId()))

// ---- keys ----

int compareAccountKey(const char* stored, std::uint32_t n, const char* key) {
  // Negative when stored sorts before key, 0 when equal, positive when after. Bytes are compared
  // with case: 'B' against 'b' gives 66 - 98 = -32. Bytes from 0x80 up count as negative and so
  // sort before ASCII. Stored lists are in this order, so a change here would make them
  // unsearchable.
  for (std::uint32_t i = 0; i < n; ++i) {
    const auto s = static_cast<signed char>(stored[i]);
    const auto k = static_cast<signed char>(key[i]);
    // The key ended first, so the longer stored text sorts after it: "bob" against "bo" gives 1. A
    // plain s - k would be negative here for a byte from 0x80 up.
    if (s != k) return k == 0 ? 1 : s - k;
    if (s == 0) return static_cast<int>(n - i - 1);
  }
  // The stored text is used up after n bytes: equal if the key ends there too, otherwise the key
  // is longer, as with "bo" against "bob", which gives -1.
  return key[n] == 0 ? 0 : -1;
}

namespace {

int compareText(const Vexil::String::String& stored, const char* key) {
  return compareAccountKey(stored.c_str(), static_cast<std::uint32_t>(std::strlen(stored.c_str())), key);
}

// The stored binary search: a hit ends it at once; without one it ends at
// the insertion position.
template <class Vector, class Name>
std::uint32_t searchSorted(const Vector& v, const char* key, bool& found, Name name) {
  // Looking for Carl in Admin, Bob, Eve, Zed: middle 2 is Eve, so high becomes 2; middle 1 is Bob,
  // so low becomes 2; the search ends at 2, where Carl belongs. Among duplicates the hit may be
  // any one of them.
  std::uint32_t low = 0;
  std::uint32_t high = v.size();
  found = false;
  while (low < high) {
    const std::uint32_t middle = (low + high) / 2;
    const int r = compareText(name(v.at(middle)), key);
    if (r == 0) {
      found = true;
      return middle;
    }
    if (r < 0)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// False, with the vector unchanged, when the key is present and the vector takes no duplicates.
// The key must be the object's own sort key, or later searches go astray.
template <class Vector, class T>
bool insertSorted(Vector& v, T* object, const char* key) {
  bool found = false;
  const std::uint32_t p = AccountKeys::search(v, key, found);
  if (found && !v.allowDuplicates()) return false;
  v.insertAt(p, object);
  return true;
}

// Finds the entry by key and not by object, so the key must still be the one it was inserted
// under. A missing key is ignored.
template <class Vector>
void removeSorted(Vector& v, const char* key, bool deleteTarget) {
  bool found = false;
  const std::uint32_t p = AccountKeys::search(v, key, found);
  if (found) v.Vexil::Odb::OdbObjPtrVectorBase::remove(p, deleteTarget);
}

const char kInternalError[] = "Internal error. Contact developer.";

}  // namespace

namespace AccountKeys {
std::uint32_t search(const AccountVector& v, const char* key, bool& found) {
  return searchSorted(v, key, found, [](const Account* a) { return a->userId(); });
}
std::uint32_t search(const AccountGroupVector& v, const char* key, bool& found) {
  return searchSorted(v, key, found, [](const AccountGroup* g) { return g->name(); });
}
}  // namespace AccountKeys

std::string AccountUserIdKey::key(const Account& account) { return account.userId().c_str(); }
int AccountUserIdKey::compare(const Account& account, const std::string& key) {
  return compareText(account.userId(), key.c_str());
}
std::string AccountGroupNameKey::key(const AccountGroup& group) { return group.name().c_str(); }
int AccountGroupNameKey::compare(const AccountGroup& group, const std::string& key) {
  return compareText(group.name(), key.c_str());
}

// ---- Account ----

Account* Account::create(Accounts* directory, const char* userId) {
  OdbStorage* store = directory->storage();
  // An account gets a sync group of its own, made first because the constructor needs its id; an
  // AccountGroup lives in the directory's group instead. The new account is not in the directory
  // until addAccount puts it there.
  auto* group = new (store) SyncGroupId;
  return new (store) Account(group->getId(), directory, userId);
}

Account::Account(std::uint32_t g, Accounts* directory, const char* userId)
    : MutableSyncObject(g), fGroups(0, 0) {
  MODEL_ENTRY_TRACE("Account::Account");
  fUserId = userId ? userId : "";
  fDirectory = directory;
  // These are two-bit settings, and 1 in each means rsFromGroups, so a new account takes these
  // rights from its groups. Assigning the whole word also clears the other bits, the deleted bit
  // among them.
  fOptions = (1u << kSysAdminShift) | (1u << kCreateProjectsShift) | (1u << kCanLogInShift) |
             (1u << kViewDocumentsShift) | (1u << kViewProjectDetailsShift) | (1u << kViewAccountDetailsShift);
  fCanManageProjects = rsFromGroups;
  fTimesheetUser = rsFromGroups;
  OdbStorage* store = storage();
  fNotifications = new (store) AccountNotifications(this);
  fTodoList = AccountTodoList::create(store);
  fCustomDetails = new (store) AccountParams(g);
  createUuid();
}

Account::Account(Vexil::Odb::OdbVtblTag tag)
    : MutableSyncObject(tag),
      fLegacyEmployment(tag),
      fLegacyGrade(tag),
      fGroups(tag),
      fNotifications(tag),
      fExplicitRights(tag),
      fDirectory(tag),
      fTodoList(tag),
      fOrgStruct(tag),
      fTodosToApprove(tag),
      fCustomDetails(tag) {}

namespace {
// The account whose password this thread's object streams carry.
thread_local bool tPasswordFiltered = false;
// Read only while tPasswordFiltered is set; both belong to the thread, so a stream on another
// thread is not affected.
thread_local std::uint32_t tPasswordOwner = 0;
}  // namespace

// Runs the source's copyTo, so the field list and the password rule stand in one place.
void Account::copyFrom(OdbObject* source) { static_cast<Account*>(source)->copyTo(this); }

// The fields go in ascending order of the offsets that AccountsLayout checks, and the unused ones
// are carried along too. A field added here also belongs in imageOutsideRightIndexes.
void Account::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<Account*>(destination);
  d->fUserId = fUserId;
  // A copy in another transfer mode keeps the password, and so does the account named to
  // streamPasswordOnlyOf. The rest are streamed out with an empty string in the password's place.
  if (tPasswordFiltered && getId() != tPasswordOwner && Vexil::Odb::isStreamOutMode(Vexil::Odb::transferMode())) {
    const Vexil::Odb::OdbString none;
    d->fPassword = none;
  } else {
    d->fPassword = fPassword;
  }
  d->fFullName = fFullName;
  d->fLegacyBirth = fLegacyBirth;
  d->fLegacyPhone = fLegacyPhone;
  d->fLegacyRate = fLegacyRate;
  d->fUnusedText = fUnusedText;
  d->fLegacyEmployment = fLegacyEmployment;
  d->fLegacyEmployerNo = fLegacyEmployerNo;
  d->fLegacyGrade = fLegacyGrade;
  d->fGroups = fGroups;
  d->fOldFlags = fOldFlags;
  d->fNotifications = fNotifications;
  d->fColour = fColour;
  d->fExplicitRights = fExplicitRights;
  d->fUnused1 = fUnused1;
  d->fDirectory = fDirectory;
  d->fTodoList = fTodoList;
  std::memcpy(d->fUnused2, fUnused2, sizeof fUnused2);
  d->fOptions = fOptions;
  d->fCanManageProjects = fCanManageProjects;
  std::memcpy(d->fUnused3, fUnused3, sizeof fUnused3);
  d->fTimesheetUser = fTimesheetUser;
  std::memcpy(d->fUnused4, fUnused4, sizeof fUnused4);
  d->fOrgStruct = fOrgStruct;
  d->fEmail = fEmail;
  d->fTodosToApprove = fTodosToApprove;
  d->fCustomDetails = fCustomDetails;
  d->fUuid = fUuid;
}

namespace {

// Length-prefixed, so that two fields can never run into each other.
void appendBytes(std::string& image, const void* data, std::size_t size) {
  // The size as four bytes, then the data. Without the size, "ab" with "c" and "a" with "bc" would
  // give the same image.
  const auto length = static_cast<std::uint32_t>(size);
  image.append(reinterpret_cast<const char*>(&length), sizeof length);
  image.append(static_cast<const char*>(data), size);
}
void appendText(std::string& image, const char* text) { appendBytes(image, text, std::strlen(text)); }
template <class T>
void appendValue(std::string& image, const T& value) {
  appendBytes(image, &value, sizeof value);
}

std::vector<std::uint32_t> idsOf(const Vexil::Odb::OdbPtrVectorBase& vector) {
  std::vector<std::uint32_t> ids;
  ids.reserve(vector.size());
  for (std::uint32_t i = 0; i < vector.size(); ++i) ids.push_back(vector.idAt(i));
  return ids;
}
std::vector<std::uint32_t> idsOf(const Vexil::Odb::OdbObjPtrVectorBase& vector) {
  std::vector<std::uint32_t> ids;
  ids.reserve(vector.size());
  for (std::uint32_t i = 0; i < vector.size(); ++i) ids.push_back(vector.idAt(i).getId());
  return ids;
}

}  // namespace

std::vector<std::uint32_t> Account::explicitRightIds() const { return idsOf(fExplicitRights); }
std::vector<std::uint32_t> Account::todoToApproveIds() const { return idsOf(fTodosToApprove); }

// Gives one byte string to compare: two states of an account with equal images agree in the fields
// listed. A change that touches only the two right indexes leaves the image equal. With
// withOwnFields false, so does a change of password, full name or e-mail. The fields of the base
// class are not in it.
std::string Account::imageOutsideRightIndexes(bool withOwnFields) const {
  // Every field copyTo copies, but fExplicitRights and fTodosToApprove.
  std::string image;
  appendText(image, fUserId.c_str());
  if (withOwnFields) {
    appendText(image, fPassword.c_str());
    appendText(image, fFullName.c_str());
  }
  appendValue(image, fLegacyBirth);
  appendText(image, fLegacyPhone.c_str());
  appendValue(image, fLegacyRate);
  appendText(image, fUnusedText.c_str());
  appendValue(image, fLegacyEmployment.getId());
  appendText(image, fLegacyEmployerNo.c_str());
  appendValue(image, fLegacyGrade.getId());
  const std::vector<std::uint32_t> groups = idsOf(fGroups);
  appendBytes(image, groups.data(), groups.size() * sizeof(std::uint32_t));
  appendValue(image, fOldFlags);
  appendValue(image, fNotifications.getId());
  appendValue(image, fColour);
  appendValue(image, fUnused1);
  appendValue(image, fDirectory.getId());
  appendValue(image, fTodoList.getId());
  appendBytes(image, fUnused2, sizeof fUnused2);
  appendValue(image, fOptions);
  appendValue(image, fCanManageProjects);
  appendBytes(image, fUnused3, sizeof fUnused3);
  appendValue(image, fTimesheetUser);
  appendBytes(image, fUnused4, sizeof fUnused4);
  appendValue(image, fOrgStruct.getId());
  if (withOwnFields) appendText(image, fEmail.c_str());
  appendValue(image, fCustomDetails.getId());
  appendValue(image, fUuid);
  return image;
}

Accounts* Account::directory() const { return fDirectory.get(); }
AccountNotifications* Account::notifications() const { return fNotifications.get(); }
AccountTodoList* Account::todoList() const { return fTodoList.get(); }
AccountParams* Account::customDetails() const { return fCustomDetails.get(); }
EmploymentStatus* Account::legacyEmploymentStatus() const { return fLegacyEmployment.get(); }
AccountGrade* Account::legacyGrade() const { return fLegacyGrade.get(); }

void Account::setFullName(const char* text) {
  beginModify();
  fFullName = text ? text : "";
  markModified();
}

// Hashed before beginModify, so if hashing throws, the account is untouched. Null counts as the
// empty password.
void Account::setPassword(const char* plain) {
  const std::string hashed = PasswordHash::hash(plain ? plain : "");
  beginModify();
  fPassword = hashed.c_str();
  markModified();
}

// Takes text already in stored form; hashing it again would make checkPassword fail. Unlike the
// setters, it calls neither beginModify nor markModified.
void Account::keepStoredPassword(const char* stored) { fPassword = stored ? stored : ""; }

// Holds for this thread until streamEveryPassword is called, not just for one stream.
void Account::streamPasswordOnlyOf(std::uint32_t accountId) {
  tPasswordFiltered = true;
  tPasswordOwner = accountId;
}

void Account::streamEveryPassword() {
  tPasswordFiltered = false;
  tPasswordOwner = 0;
}

void Account::setEmail(const char* text) {
  beginModify();
  fEmail = text ? text : "";
  markModified();
}

void Account::setColour(std::uint32_t colour) {
  beginModify();
  fColour = colour;
  markModified();
}

bool Account::checkPassword(const char* given) const {
  return PasswordHash::verify(fPassword.c_str(), given ? given : "");
}

bool Account::hasLegacyPassword() const { return !PasswordHash::isHash(fPassword.c_str()); }

// The stored text is taken as the password itself and becomes the input of the hash. The check in
// front keeps a hash from being hashed again, after which the password would no longer match.
void Account::rehashLegacyPassword() {
  if (!hasLegacyPassword()) return;
  const std::string hashed = PasswordHash::hash(fPassword.c_str());
  beginModify();
  fPassword = hashed.c_str();
  markModified();
}

bool Account::mayLogIn() const { return !isDisabled() && !isDeleted() && canLogIn(); }

// Clears the two bits at shift, then puts the low two bits of value there. For 0x55, shift 4 and
// value 2, clearing gives 0x45 and adding 0x20 gives 0x65. Neighbouring settings stay.
void Account::setTwoBits(unsigned shift, std::uint8_t value) {
  beginModify();
  fOptions = (fOptions & ~(3u << shift)) | ((std::uint32_t(value) & 3u) << shift);
  markModified();
}

void Account::setBit(std::uint32_t bit, bool on) {
  beginModify();
  fOptions = on ? fOptions | bit : fOptions & ~bit;
  markModified();
}

void Account::setCanManageProjects(std::uint8_t s) {
  beginModify();
  fCanManageProjects = s;
  markModified();
}

void Account::setTimesheetUser(std::uint8_t s) {
  beginModify();
  fTimesheetUser = s;
  markModified();
}

// Adds on both sides: the group to the account's list under its name, the account to the members
// under its user id. The two lists must stay in step, since deleteThis and the group's destructor
// each walk one side to mend the other. The answer is true even if the group was listed already.
bool Account::addGroup(AccountGroup* group) {
  MODEL_ENTRY_TRACE("Account::addGroup");
  beginModify();
  insertSorted(fGroups, group, group->name().c_str());
  group->beginModify();
  insertSorted(group->fMembers, this, fUserId.c_str());
  group->markModified();
  markModified();
  return true;
}

// Both entries are looked up by sort key, so the user id and the group name must be unchanged
// since addGroup. Neither object is deleted.
void Account::removeGroup(AccountGroup* group) {
  MODEL_ENTRY_TRACE("Account::removeGroup");
  beginModify();
  removeSorted(fGroups, group->name().c_str(), false);
  group->beginModify();
  removeSorted(group->fMembers, fUserId.c_str(), false);
  group->markModified();
  markModified();
}

bool Account::isInGroup(const AccountGroup* group) const {
  bool found = false;
  AccountKeys::search(fGroups, group->name().c_str(), found);
  return found;
}

// Undoes the account's links, deletes its notifications and details, and leaves the object itself
// alive and marked as deleted, so that an id stored elsewhere still leads to it.
// Accounts::deleteAccount calls it after taking the account off the directory's list. It may run
// once per account.
void Account::deleteThis() {
  MODEL_ENTRY_TRACE("Account::deleteThis");
  beginModify();
  VEXIL_ASSERT(!isDeleted(), "!options.deleted");
  // Only the groups' side is undone. The account's own fGroups is not shortened, so the loop can
  // run forwards.
  for (std::uint32_t i = 0; i < fGroups.size(); ++i) {
    AccountGroup* group = fGroups.at(i);
    if (!group) continue;
    group->beginModify();
    removeSorted(group->fMembers, fUserId.c_str(), false);
    group->markModified();
  }
  if (AccountNotifications* n = fNotifications.get()) {
    // Cleared before the delete, so that the account never refers to an object already gone; the
    // details below go the same way.
    fNotifications.setId(0);
    delete n;
  }
  // Each removal takes the holder out of the index.
  if (fExplicitRights.size() > 0) {
    TaskModel& model = TaskModel::current();
    // Right 4 makes the holder drop its entry for this account, which comes back through
    // removeObjectAccessRight and shortens the index. The first entry is therefore taken until
    // none is left: three holders, three rounds.
    while (fExplicitRights.size() > 0) {
      SyncObject* holder = fExplicitRights.at(0);
      const std::uint32_t before = fExplicitRights.size();
      const TaskModel::HolderKind kind = holder ? model.holderKind(holder) : TaskModel::hkOther;
      // A holder that does not load or is of an unknown kind offers no list to take the account
      // from, so the deletion fails here.
      if (kind == TaskModel::hkOther) ::Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", kInternalError);
      model.setHolderAccessRight(holder, getId(), 4);
      // A holder whose list no longer names the account must not loop.
      if (fExplicitRights.size() == before) fExplicitRights.remove(0u, false);
    }
  }
  if (AccountTodoList* list = fTodoList.get()) list->deleteAll();
  setAccountOrgStruct(this, nullptr);
  // Comes after the rights, whose removal itself searches this list for to-dos of the project.
  fTodosToApprove.setSizeDiscard(0);
  if (AccountParams* params = fCustomDetails.get()) {
    fCustomDetails.setId(0);
    delete params;
  }
  fOptions |= kDeletedBit;
  markModified();
}

// A failure of the generator becomes an exception with a readable message. Thrown out of the
// constructor, it means that no account without a UUID is made.
void Account::createUuid() {
  try {
    fUuid = Vexil::Platforms::Guid::generate();
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    throw Vexil::Exceptions::UserExceptionT<int>("Could not create account UUID");
  }
  // 32 digits, four hyphens and the closing zero make 37.
  char text[37];
  Vexil::Platforms::guidToText(fUuid, text);
  VTRACE(1, "For account %X created UUID=%s", unsigned(getId()), text);
}

void Account::addTodo(SyncObject* todo) {
  if (AccountTodoList* list = fTodoList.get()) list->add(todo);
  if (OdbStorage* store = storage()) store->raiseEvent(getId(), 4096, std::intptr_t(todo->getId()), 0);
}

// A node of another class turns into null here, which is also what deleteThis passes to undo the
// link.
void Account::setOrgStruct(SyncObject* node) { setAccountOrgStruct(this, dynamic_cast<OrgStructNode*>(node)); }

void Account::setOrgStructRef(SyncObject* node) {
  beginModify();
  fOrgStruct = node;
  markModified();
}

// ---- AccountGroup ----

AccountGroup::AccountGroup(Accounts* directory, const char* name)
    : MutableSyncObject(directory->groupId()), fMembers(0, 0) {
  fName = name ? name : "";
  fDirectory = directory;
  // A new group lets its members log in and view documents, and setFlag adds the rest. So the
  // standard group Users, made with flags 0, still gives these two.
  fOptions = kCanLogIn | kViewDocuments;
}

AccountGroup::AccountGroup(Vexil::Odb::OdbVtblTag tag) : MutableSyncObject(tag), fMembers(tag), fDirectory(tag) {}

// Takes the group out of the list of each member still in it, or they would go on naming a
// destroyed group. fMembers itself is not shortened, so the loop can run forwards.
AccountGroup::~AccountGroup() {
  DTRACE_SCOPE();
  DTRACE("AccountGroup::~AccountGroup(this=%p, id=%X)", static_cast<void*>(this), unsigned(getId()));
  beginModify();
  // Each member is changed as a member's own change is: locked, and put back
  // should the deletion roll back. Accounts::deleteGroup has taken the
  // members out already (a lock refused in here would end the process).
  for (std::uint32_t i = 0; i < fMembers.size(); ++i)
    if (Account* member = fMembers.at(i)) {
      member->beginModify();
      removeSorted(member->fGroups, fName.c_str(), false);
      member->markModified();
    }
  markModified();
}

// copyFrom and copyTo name the same fields in the same order; a new field must go into both.
void AccountGroup::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<AccountGroup*>(source);
  fName = s->fName;
  fColour = s->fColour;
  std::memcpy(fUnused, s->fUnused, sizeof fUnused);
  fMembers = s->fMembers;
  fDescription = s->fDescription;
  fDirectory = s->fDirectory;
  fOptions = s->fOptions;
}

void AccountGroup::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<AccountGroup*>(destination);
  d->fName = fName;
  d->fColour = fColour;
  std::memcpy(d->fUnused, fUnused, sizeof fUnused);
  d->fMembers = fMembers;
  d->fDescription = fDescription;
  d->fDirectory = fDirectory;
  d->fOptions = fOptions;
}

void AccountGroup::setDescription(const char* text) {
  beginModify();
  fDescription = text ? text : "";
  markModified();
}

void AccountGroup::setColour(std::uint32_t colour) {
  beginModify();
  fColour = colour;
  markModified();
}

// Turn this on after the flags are set: setFlag changes no flag of a built-in group.
void AccountGroup::setBuiltIn(bool on) {
  beginModify();
  fOptions = on ? fOptions | kBuiltIn : fOptions & ~kBuiltIn;
  markModified();
}

void AccountGroup::setFlag(std::uint32_t flag, bool on) {
  beginModify();
  if (isBuiltIn()) return;
  fOptions = on ? fOptions | flag : fOptions & ~flag;
  markModified();
}

// ---- Accounts ----

Accounts::Accounts(std::uint32_t g) : MutableSyncObject(g), fAccounts(1, 0), fGroups(1, 0) { fUnused = 0; }

Accounts::Accounts(Vexil::Odb::OdbVtblTag tag)
    : MutableSyncObject(tag),
      fAccounts(tag),
      fGroups(tag),
      fEmploymentStates(tag),
      fGrades(tag),
      fDescrs(tag),
      fDeleted(tag) {}

void Accounts::copyFrom(OdbObject* source) {
  MutableSyncObject::copyFrom(source);
  auto* s = static_cast<Accounts*>(source);
  fAccounts = s->fAccounts;
  fGroups = s->fGroups;
  fUnused = s->fUnused;
  fEmploymentStates = s->fEmploymentStates;
  fGrades = s->fGrades;
  fDescrs = s->fDescrs;
  fDeleted = s->fDeleted;
}

void Accounts::copyTo(OdbObject* destination) {
  MutableSyncObject::copyTo(destination);
  auto* d = static_cast<Accounts*>(destination);
  d->fAccounts = fAccounts;
  d->fGroups = fGroups;
  d->fUnused = fUnused;
  d->fEmploymentStates = fEmploymentStates;
  d->fGrades = fGrades;
  d->fDescrs = fDescrs;
  d->fDeleted = fDeleted;
}

Account* Accounts::at(std::uint32_t index) const {
  VEXIL_ASSERT(index<fAccounts.size(), "index<fSize");
  return fAccounts.at(index);
}

AccountGroup* Accounts::group(std::uint32_t index) const {
  VEXIL_ASSERT(index<fGroups.size(), "index<fSize");
  return fGroups.at(index);
}

// Exact and case-sensitive, so "admin" does not find "Admin". Deleted accounts are not found,
// since deleteAccount has taken them off this list. Null is looked up as the empty name.
Account* Accounts::findAccountByLogin(const char* login) const {
  bool found = false;
  const std::uint32_t p = AccountKeys::search(fAccounts, login ? login : "", found);
  return found ? fAccounts.at(p) : nullptr;
}

AccountGroup* Accounts::findGroup(const char* name) const {
  bool found = false;
  const std::uint32_t p = AccountKeys::search(fGroups, name ? name : "", found);
  return found ? fGroups.at(p) : nullptr;
}

// False when the user id is taken and the list accepts no duplicates. The user id is the sort key,
// so it must not change while the account is listed.
bool Accounts::addAccount(Account* account) {
  MODEL_ENTRY_TRACE("Accounts::addAccount");
  beginModify();
  if (!insertSorted(fAccounts, account, account->userId().c_str())) return false;
  markModified();
  return true;
}

// The account leaves the sorted list, which frees its login for another account, is stripped by
// deleteThis and ends up in fDeleted. An unknown login is only traced.
void Accounts::deleteAccount(const char* login) {
  MODEL_ENTRY_TRACE("Accounts::deleteAccount");
  beginModify();
  bool found = false;
  const std::uint32_t p = AccountKeys::search(fAccounts, login ? login : "", found);
  if (!found) {
    VTRACE(1, "No such account %s", login ? login : "");
    return;
  }
  Account* account = fAccounts.at(p);
  // The false keeps the object alive, as deleteThis works on it next.
  fAccounts.Vexil::Odb::OdbObjPtrVectorBase::remove(p, false);
  account->deleteThis();
  fDeleted.append(account);
  markModified();
}

bool Accounts::addGroup(AccountGroup* group) {
  MODEL_ENTRY_TRACE("Accounts::addGroup");
  beginModify();
  if (!insertSorted(fGroups, group, group->name().c_str())) return false;
  markModified();
  return true;
}

void Accounts::deleteGroup(const char* name) {
  MODEL_ENTRY_TRACE("Accounts::deleteGroup");
  beginModify();
  if (AccountGroup* group = findGroup(name)) {
    VEXIL_ASSERT(!group->isBuiltIn(), "!options.fIsBuiltIn");
    // The group and its members are locked and changed before the group is
    // deleted: a lock refused (busy, a deadlock) must reach the caller, and
    // an exception out of a destructor ends the process.
    group->beginModify();
    // Backwards, since removeGroup takes the member out of this very list. The destructor run by
    // the removal below then finds no member left to change.
    for (std::uint32_t i = group->memberCount(); i-- > 0;)
      if (Account* member = group->memberAt(i)) member->removeGroup(group);
    removeSorted(fGroups, name, true);
  }
  markModified();
}

// The order of the tests decides the answer: refused is returned only when the password was right.
// The result is set on ok alone and is null otherwise. A legacy password is rehashed only after
// these tests and only on request, since that modifies the account.
Accounts::LogInCheck Accounts::checkLogIn(const char* login, const char* password, bool rehashLegacy,
                                          Account** result) {
  if (result) *result = nullptr;
  Account* account = findAccountByLogin(login);
  if (!account) return LogInCheck::noSuchLogin;
  if (!account->checkPassword(password)) return LogInCheck::wrongPassword;
  if (!account->mayLogIn()) return LogInCheck::refused;
  if (rehashLegacy && account->hasLegacyPassword()) account->rehashLegacyPassword();
  if (result) *result = account;
  return LogInCheck::ok;
}

AccountExtraParamDescrList* Accounts::extraParamDescrs() const { return fDescrs.get(); }
EmploymentStatusList* Accounts::employmentStates() const { return fEmploymentStates.get(); }
AccountGradeList* Accounts::grades() const { return fGrades.get(); }

std::string Accounts::popupItems(bool grades) const {
  std::string items = "\"<none>\"";
  auto add = [&](const Vexil::String::String& name) { items += ",\"" + std::string(name.c_str()) + "\""; };
  if (grades) {
    if (AccountGradeList* list = fGrades.get())
      for (std::uint32_t i = 0; i < list->size(); ++i) add(list->at(i)->getName());
  } else if (EmploymentStatusList* list = fEmploymentStates.get()) {
    for (std::uint32_t i = 0; i < list->size(); ++i) add(list->at(i)->getName());
  }
  return items;
}

// Works only on an empty descriptor list, so a second call adds nothing twice. For each of the six
// legacy fields it makes a descriptor and then copies the value from the accounts into their
// details. The legacy fields themselves stay as they are.
void Accounts::addAccountDefaultParams(AccountExtraParamDescrList* descrList) {
  MODEL_ENTRY_TRACE("Accounts::addAccountDefaultParams");
  VEXIL_ASSERT(descrList != 0, "descrList != 0");
  if (descrList->size() > 0) return;
  enum Legacy { lBirth, lPhone, lRate, lEmployment, lEmployerNo, lGrade };
  struct Default {
    const char* label;
    std::uint8_t type;
    Legacy legacy;
  };
  const Default defaults[] = {
      {"Date of &birth:", AccountExtraParamDescr::ptDateCalendar, lBirth},
      {"&Phone No:", AccountExtraParamDescr::ptString, lPhone},
      {"&Hourly rate:", AccountExtraParamDescr::ptNumeric, lRate},
      {"Employment &status:", AccountExtraParamDescr::ptPopupList, lEmployment},
      {"&Employer number:", AccountExtraParamDescr::ptString, lEmployerNo},
      {"&Grade:", AccountExtraParamDescr::ptPopupList, lGrade},
  };
  OdbStorage* store = storage();
  for (const Default& d : defaults) {
    auto* descr = new (store) AccountExtraParamDescr(groupId());
    descr->setName(d.label);
    descr->setType(d.type);
    descr->setWidth(120);
    if (d.legacy == lEmployment && fEmploymentStates.get()) descr->setListItems(popupItems(false).c_str());
    if (d.legacy == lGrade && fGrades.get()) descr->setListItems(popupItems(true).c_str());
    // Appended before any value is set, as append gives the descriptor its number; in a new list
    // the six get 1 to 6 in the order of the table.
    descrList->append(descr);
    for (std::uint32_t i = 0; i < fAccounts.size(); ++i) {
      Account* account = fAccounts.at(i);
      AccountParams* params = account ? account->customDetails() : nullptr;
      if (!params) continue;
      switch (d.legacy) {
        case lBirth: params->setValue(descr, Vexil::Containers::PolyVar(account->legacyDateOfBirth())); break;
        case lPhone: params->setValue(descr, Vexil::Containers::PolyVar(account->legacyPhone().c_str())); break;
        case lRate: params->setValue(descr, Vexil::Containers::PolyVar(double(account->legacyHourlyRate()))); break;
        case lEmployerNo:
          params->setValue(descr, Vexil::Containers::PolyVar(account->legacyEmployerNumber().c_str()));
          break;
        case lEmployment:
        case lGrade: {
          // The entry's text names the legacy entry; its index stays 0.
          AccountExtraParam* entry = params->findValue(descr);
          // The same text as the first item of popupItems, kept when the account has no legacy
          // entry.
          Vexil::String::String name("<none>");
          if (d.legacy == lEmployment && account->legacyEmploymentStatus())
            name = account->legacyEmploymentStatus()->getName();
          if (d.legacy == lGrade && account->legacyGrade()) name = account->legacyGrade()->getName();
          params->beginModify();
          entry->text = name.c_str();
          params->markModified();
          break;
        }
      }
    }
  }
}

// Passes on the five flags named here and ignores others; the constructor has already set the two
// it gives to a new group.
AccountGroup* Accounts::createStandardGroup(Accounts* directory, const char* name, std::uint32_t flags) {
  auto* group = new (directory->storage()) AccountGroup(directory, name);
  for (std::uint32_t flag : {AccountGroup::kSysAdmin, AccountGroup::kManageProjects, AccountGroup::kCreateProjects,
                             AccountGroup::kViewProjectDetails, AccountGroup::kViewAccountDetails})
    if (flags & flag) group->setFlag(flag, true);
  return group;
}

// Builds a directory in a sync group of its own, in an order that later steps rely on: Admin
// before the groups, since the built-in one takes it as a member; employment states and grades
// before the default details, whose pop-up items come from them; the descriptors before the layout
// that places them.
Accounts* Accounts::createDirectory(OdbStorage* storage) {
  auto* groupId = new (storage) SyncGroupId;
  auto* directory = new (storage) Accounts(groupId->getId());
  const std::uint32_t g = directory->groupId();
  directory->fDescrs = new (storage) AccountExtraParamDescrList(g);
  directory->addAccount(Account::create(directory, "Admin"));
  struct Standard {
    const char* name;
    std::uint32_t flags;
    bool builtIn;
    std::uint32_t colour;
  };
  const Standard groups[] = {
      {"Administrators",
       AccountGroup::kSysAdmin | AccountGroup::kManageProjects | AccountGroup::kCreateProjects |
           AccountGroup::kViewProjectDetails | AccountGroup::kViewAccountDetails,
       true, 0x0000FF},
      {"Managers", AccountGroup::kManageProjects | AccountGroup::kCreateProjects | AccountGroup::kViewProjectDetails,
       false, 0x00C8FF},
      {"Stage Managers", AccountGroup::kManageProjects | AccountGroup::kViewProjectDetails, false, 0x00C8FF},
      {"Users", 0, false, 0x00FF00},
  };
  for (const Standard& s : groups) {
    AccountGroup* group = createStandardGroup(directory, s.name, s.flags);
    if (s.builtIn) group->setBuiltIn(true);
    group->setColour(s.colour);
    directory->addGroup(group);
    // Admin's own settings say "from groups", so joining Administrators is what makes it a system
    // administrator: evaluate finds setting 1 and asks the groups.
    if (s.builtIn) directory->findAccountByLogin("Admin")->addGroup(group);
  }
  directory->fEmploymentStates = new (storage) EmploymentStatusList(g);
  directory->fGrades = new (storage) AccountGradeList(g);
  directory->addAccountDefaultParams(directory->fDescrs.get());
  directory->fDescrs->setDefaultLayout();
  return directory;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Checks at compile time that the packed fields stay where the stored image has them: fUuid at 168
// is byte 164 of the image. The base class takes the first 32 bytes, so fUserId, fName and
// fAccounts start there. A failed assertion means that a field was added, moved or resized, and
// that stored objects would be misread.
struct AccountsLayout {
  // Wire offset + 4.
  static_assert(offsetof(Account, fUserId) == 32 && offsetof(Account, fPassword) == 36);
  static_assert(offsetof(Account, fLegacyBirth) == 44 && offsetof(Account, fLegacyRate) == 56);
  // fGroups fills 76 to 89, 14 bytes, the same size as fMembers at 49 to 62 and fAccounts at 32 to
  // 45.
  static_assert(offsetof(Account, fGroups) == 76 && offsetof(Account, fOldFlags) == 90);
  static_assert(offsetof(Account, fNotifications) == 94 && offsetof(Account, fExplicitRights) == 102);
  static_assert(offsetof(Account, fDirectory) == 115 && offsetof(Account, fTodoList) == 119);
  static_assert(offsetof(Account, fOptions) == 132 && offsetof(Account, fCanManageProjects) == 136);
  static_assert(offsetof(Account, fTimesheetUser) == 140 && offsetof(Account, fOrgStruct) == 144);
  static_assert(offsetof(Account, fEmail) == 148 && offsetof(Account, fTodosToApprove) == 152);
  static_assert(offsetof(Account, fCustomDetails) == 164 && offsetof(Account, fUuid) == 168);
  static_assert(offsetof(AccountGroup, fName) == 32 && offsetof(AccountGroup, fColour) == 36);
  static_assert(offsetof(AccountGroup, fMembers) == 49 && offsetof(AccountGroup, fDescription) == 63);
  static_assert(offsetof(AccountGroup, fDirectory) == 67 && offsetof(AccountGroup, fOptions) == 71);
  static_assert(offsetof(Accounts, fAccounts) == 32 && offsetof(Accounts, fGroups) == 46);
  static_assert(offsetof(Accounts, fEmploymentStates) == 64 && offsetof(Accounts, fGrades) == 68);
  static_assert(offsetof(Accounts, fDescrs) == 72 && offsetof(Accounts, fDeleted) == 76);
};
#pragma GCC diagnostic pop
