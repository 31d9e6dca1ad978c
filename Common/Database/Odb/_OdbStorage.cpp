/*
 * Forwards storage operations to the OdbStorageImp this facade owns, usually while holding fLock,
 * so that threads sharing a storage take turns. In the server build it adds object locking on top:
 * a lookup first finds the object and then locks its id, and a change of a root first write-locks
 * the system root object. Status queries, waits for durability and thread context access skip the
 * section. Client builds run the same paths without any locking.
 */
#include "_OdbStorage.h"

#include "_Arena.h"
#include "_OdbContext.h"
#include "_OdbCriticalSection.h"
#include "_OdbIdMap.h"
#include "_OdbObject.h"
#include "_OdbRequire.h"
#include "_OdbStorageImp.h"

namespace Vexil::Odb {

// checkId passes the implementation's number straight through as an int, so the two sets of
// constants must agree; a mismatch stops the build here.
static_assert(OdbStorage::isFreeId == Odb::isFreeId && OdbStorage::isDeletedId == Odb::isDeletedId &&
              OdbStorage::isAllocatedId == Odb::isAllocatedId && OdbStorage::isReservedId == Odb::isReservedId &&
              OdbStorage::isInvalidId == Odb::isInvalidId);

// Every entry point of the server build runs under the facade's lock, left
// on every path out; the client build uses a storage from one thread and
// takes none. ODB_SERVER(x) is x in the server build only.
#define ODB_ENTRY() ODB_CSO_BLOCK(fLock)
#ifdef VEXIL_SERVER_BUILD
#define ODB_SERVER(statement) statement
#else
// Still an expression, so the semicolon after the macro stays valid. The argument disappears with
// its side effects: nothing the client build relies on may stand inside it.
#define ODB_SERVER(statement) static_cast<void>(0)
#endif

OdbStorage::OdbStorage(const String::String& path, std::uint32_t maxSize, bool slave, std::uint32_t lockBudget) {
  fimp = new OdbStorageImp(this, path, maxSize, slave, lockBudget);
}

OdbStorage::~OdbStorage() {
  // Components go first, while fimp still exists, so a component's destructor can still reach the
  // storage. Empty slots are harmless, as deleting null does nothing.
  for (OdbExternalComponent*& component : fExternalComponents) {
    delete component;
    component = nullptr;
  }
  delete fimp;
  fimp = nullptr;
}

bool OdbStorage::open() {
  ODB_ENTRY();
  if (!fimp->open()) return false;
  // Raised only after a successful open, with the section still held in the server build.
  raiseStorageEvent(ODB_SEV_STORAGE_OPENED, 0, this);
  return true;
}

int OdbStorage::close() {
  ODB_ENTRY();
  // Locks end before the implementation closes, while the storage they refer to is still open.
  ODB_SERVER(fimp->endLocksAtClose());
  return fimp->close();
}

// This query and the next ones take no section, so another thread may change the state right after
// the answer.
bool OdbStorage::isOpen() const { return fimp->isOpen(); }

bool OdbStorage::refusesCommits() const { return fimp->refusesCommits(); }
int OdbStorage::writeFailure() const { return fimp->writeFailure(); }
const String::String& OdbStorage::dataFilePath() const { return fimp->dataFilePath(); }

void OdbStorage::setSizeLimit(std::uint32_t bytes) { fimp->setSizeLimit(bytes); }

bool OdbStorage::hasRoomFor(std::uint64_t bytes, String::String& why) {
  // Most asks find the room where the data file can still grow: that is
  // read without the section, so a put's check never waits behind a commit.
  if (fimp->growthRoom() >= bytes) return true;
  // Reached only when growth alone is too small: with 10000 bytes of growth room, a request for
  // 4000 returns above and one for 12000 comes here. The early return leaves `why` untouched.
  ODB_ENTRY();
  return fimp->hasRoomFor(bytes, why);
}

int OdbStorage::exceptionFilter(const AccessViolationRecord& record) { return AccessViolationEntry::dispatch(record); }

void* OdbStorage::nullBuffer() { return OdbStorageImp::nullBuffer(); }

// The slot takes ownership: a replaced component is deleted, and null empties the slot. Setting
// the same pointer again keeps it alive. One component must not sit in two slots, since the
// destructor deletes each slot separately.
void OdbStorage::setExternalComponent(int slot, OdbExternalComponent* component) {
  ODB_REQUIRE(slot >= 0 && slot < kExternalComponentCount, "slot<kExternalComponentCount");
  if (fExternalComponents[slot] != component) delete fExternalComponents[slot];
  fExternalComponents[slot] = component;
}

// ---- objects ----

OdbObject* OdbStorage::allocateObject(std::uint16_t classAppId, std::uint32_t size) {
  ODB_ENTRY();
  return fimp->allocateObject(classAppId, size);
}

void OdbStorage::freeObject(OdbObject* object) {
  ODB_ENTRY();
  fimp->freeObject(object);
}

void* OdbStorage::allocateRawData(std::uint32_t size) {
  ODB_ENTRY();
  return fimp->allocateRawData(size);
}

void OdbStorage::freeRawData(void* pointer) {
  ODB_ENTRY();
  fimp->freeRawData(pointer);
}

OdbObject* OdbStorage::getObject(std::uint32_t id) {
  ODB_ENTRY();
  OdbObject* object = fimp->getObject(id);
  // The lock follows the lookup, so an id without an object leaves no lock behind.
  ODB_SERVER(if (object) fimp->readLock(id));
  return object;
}

// Lets code that holds only an address inside a storage, such as that of an object's member,
// resolve an id in that same storage. An address outside any known storage fails the requirement.
OdbObject* OdbStorage::getObject(const void* where, std::uint32_t id) {
  OdbStorage* storage = StorageMap::findStorage(where);
  ODB_REQUIRE(storage != nullptr, "storage!=0");
  return storage->getObject(id);
}

OdbObject* OdbStorage::findObject(std::uint32_t id) {
  ODB_ENTRY();
  OdbObject* object = fimp->findObject(id);
  ODB_SERVER(if (object) fimp->readLock(id));
  return object;
}

OdbObject* OdbStorage::getWriteableObject(std::uint32_t id) {
  ODB_ENTRY();
  OdbObject* object = fimp->findObject(id);
  // The lock comes before the caller gets the pointer: a transaction's first write lock records
  // the undo image, which must show the object before its changes.
  ODB_SERVER(if (object) fimp->writeLock(id));
  return object;
}

OdbObject* OdbStorage::getObjectIfWritable(std::uint32_t id) {
  ODB_ENTRY();
  OdbObject* object = fimp->findObject(id);
#ifdef VEXIL_SERVER_BUILD
  // Null therefore has two meanings in the server build: no such object, or the write lock was not
  // obtained. The client build returns whatever was found.
  if (object && !fimp->tryWriteLock(id)) return nullptr;
#endif
  return object;
}

int OdbStorage::writeLock(std::uint32_t id) {
  ODB_ENTRY();
#ifdef VEXIL_SERVER_BUILD
  return fimp->writeLock(id);
#else
  // The client build reports success for any id, without checking that it exists.
  static_cast<void>(id);
  return 1;
#endif
}

void OdbStorage::unlock(std::uint32_t id) {
  ODB_ENTRY();
  ODB_SERVER(fimp->unlock(id));
  // Keeps the parameter used in the client build, where the macro drops its argument.
  static_cast<void>(id);
}

int OdbStorage::getLockState(std::uint32_t id) {
  ODB_ENTRY();
#ifdef VEXIL_SERVER_BUILD
  return fimp->lockStateOf(id);
#else
  // Without locks, an allocated id counts as state 1 and any other as 0.
  return fimp->checkId(id) == isAllocatedId ? 1 : 0;
#endif
}

OdbObject* OdbStorage::getRoot() {
  ODB_ENTRY();
  return fimp->getRoot();
}

void OdbStorage::setRoot(OdbObject* object) {
  ODB_ENTRY();
  // Locked before the change, so that the undo image holds the old root and a rollback can bring
  // it back.
  ODB_SERVER(lockSystemRoot());
  fimp->setRoot(object);
}

OdbObject* OdbStorage::getNamedRoot(const char* name) {
  ODB_ENTRY();
  return fimp->getNamedRoot(name);
}

void OdbStorage::setNamedRoot(const char* name, OdbObject* object) {
  ODB_ENTRY();
  ODB_SERVER(lockSystemRoot());
  fimp->setNamedRoot(name, object);
}

std::uint32_t OdbStorage::reserveId() {
  ODB_ENTRY();
  return fimp->reserveId();
}

int OdbStorage::checkId(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->checkId(id);
}

// Depends on nothing in this storage, hence no section.
int OdbStorage::getIdKind(std::uint32_t id) { return OdbIdManager::getIdKind(id); }

std::uint32_t OdbStorage::getMasterId(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->getMasterId(id);
}

bool OdbStorage::hasMasterId(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->hasMasterId(id);
}

bool OdbStorage::isLocalOnly(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->isLocalOnly(id);
}

std::uint32_t OdbStorage::toObjectId(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->toObjectId(id);
}

void OdbStorage::assignMaster(std::uint32_t localId, std::uint32_t globalId) {
  ODB_ENTRY();
  fimp->assignMaster(localId, globalId);
}

OdbObject* OdbStorage::objectOfAddress(const void* address) {
  ODB_ENTRY();
  return fimp->objectOfAddress(address);
}

const OdbClassDescriptor* OdbStorage::classOf(const OdbObject* object) {
  ODB_ENTRY();
  return fimp->classOf(object);
}

OdbObjectTransientFieldsBase* OdbStorage::getTransientFields(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->getTransientFields(id);
}

void OdbStorage::setTransientFields(std::uint32_t id, OdbObjectTransientFieldsBase* fields) {
  ODB_ENTRY();
  fimp->setTransientFields(id, fields);
}

void OdbStorage::removeTransientFields(std::uint32_t id) {
  ODB_ENTRY();
  fimp->removeTransientFields(id);
}

OdbThreadAtStorage* OdbStorage::threadAtStorage() { return fimp->threadAtStorage(); }

OdbThreadContext* OdbStorage::threadContext() { return odbThreadContext(); }

bool OdbStorage::login() { return fimp->attachThread(); }

void OdbStorage::logout() {
  ODB_REQUIRE(fimp != nullptr, "fimp>(void*)8");
  DTRACE("OdbStorage::logout()");
  ODB_ENTRY();
  fimp->detachThread();
}

// The user context hangs on the thread, not on this storage, so a thread sees the same one through
// every storage. Without a thread context this returns null, whereas the setter requires one.
OdbUserContext* OdbStorage::userContext() {
  OdbThreadContext* context = odbThreadContext();
  return context ? context->userContext() : nullptr;
}

void OdbStorage::setUserContext(OdbUserContext* userContext) {
  OdbThreadContext* context = odbThreadContext();
  ODB_REQUIRE(context != nullptr, "context!=0");
  context->setUserContext(userContext);
}

void OdbStorage::setBlobIntegrityChecks(bool on) {
  ODB_ENTRY();
  fimp->setBlobIntegrityChecks(on);
}

// ---- transactions ----

bool OdbStorage::beginTransaction() {
  ODB_ENTRY();
  return fimp->beginTransaction();
}

// The server build ends the thread's object locks with its outermost
// transaction level (_OdbServerTxn.cpp).
int OdbStorage::commit() {
  ODB_ENTRY();
  return fimp->commit();
}

bool OdbStorage::rollback() {
  ODB_ENTRY();
  return fimp->rollback();
}

void OdbStorage::rollbackAll() {
  ODB_ENTRY();
  fimp->rollbackAll();
}

#ifdef VEXIL_SERVER_BUILD
bool OdbStorage::isInTransaction() {
  ODB_ENTRY();
  // Levels count from 0 and -1 means none: after two begins the level is 1, and one commit leaves
  // 0, still inside a transaction.
  return fimp->transactionLevel() >= 0;
}

void OdbStorage::awaitDurableSeen() {
  // No entry section here: the wait takes it only to drive a write.
  if (fimp && fimp->isOpen()) fimp->awaitDurableSeen();
}

// A missing or closed storage has nothing to wait for and counts as seen.
bool OdbStorage::durableSeen() { return !fimp || !fimp->isOpen() || fimp->durableSeen(); }

void OdbStorage::awaitDurableRead() {
  if (fimp && fimp->isOpen()) fimp->awaitDurableRead();
}

void OdbStorage::writeDurably() {
  ODB_ENTRY();
  fimp->writeDurably();
}

// Takes no read lock, unlike findObject, so the caller must not count on the object staying
// unchanged.
OdbObject* OdbStorage::peekObject(std::uint32_t id) {
  ODB_ENTRY();
  return fimp->findObject(id);
}

std::uint32_t OdbStorage::restoredImageCount() {
  ODB_ENTRY();
  return fimp->restoredImageCount();
}

void OdbStorage::GC() {
  ODB_ENTRY();
  fimp->GC();
}

// Runs on the main thread before any service starts: no section.
void OdbStorage::heapStatistics() { fimp->heapStatistics(); }

// Callers already hold the section, so this goes to the implementation directly. The system root
// must exist before any root can be set.
void OdbStorage::lockSystemRoot() {
  OdbObject* root = fimp->systemRoot();
  ODB_REQUIRE(root != nullptr, "root");
  fimp->writeLock(root->fid);
}
#endif

}  // namespace Vexil::Odb
