// One object database on disk: a data file with its object heap, id-map
// files, a page log and a blob folder. OdbStorage is the facade client code
// holds; it owns the implementation (OdbStorageImp) and forwards to it.
//
// The server build (VEXIL_SERVER_BUILD) serialises every entry point with
// the facade's recursive lock and takes the calling thread's object locks
// (read locks on objects it finds, write locks on objects it changes,
// creates or deletes); the client build takes no lock.
#pragma once

#include <cstdint>

#include "_FaultHook.h"
#include "_OdbEvents.h"
#include "_string.h"
#include "_synchro.h"

namespace Vexil::Odb {

class OdbObject;
class OdbObjectTransientFieldsBase;
class OdbClassDescriptor;
class OdbStorageImp;
class OdbThreadAtStorage;
class OdbThreadContext;
class OdbUserContext;

class OdbStorage {
public:
  using OdbEventHandler = Odb::OdbEventHandler;
  using OdbEventEvent = Odb::OdbEventEvent;
  using OdbStorageEventHandler = Odb::OdbStorageEventHandler;
  using OdbStorageEventEvent = Odb::OdbStorageEventEvent;
  using OdbErrorHandler = Odb::OdbErrorHandler;
  using OdbErrorEvent = Odb::OdbErrorEvent;
  using OdbObjectAccessHandler = Odb::OdbObjectAccessHandler;
  using OdbObjectAccessEvent = Odb::OdbObjectAccessEvent;

  static constexpr int kExternalComponentCount = 1;

  // The states checkId answers. Callers test against these names only: the
  // numbers differ between older descriptions of the interface.
  static constexpr int isFreeId = 0;
  static constexpr int isDeletedId = 1;
  static constexpr int isAllocatedId = 2;
  static constexpr int isReservedId = 3;
  static constexpr int isInvalidId = 4;

  // path: without extension; maxSize: the size the data file is mapped at
  // when it opens (it grows past it, up to its size limit); slave: a client
  // storage (local ids); lockBudget: pages that may wait for the page log.
  // Opens nothing. Throws OdbExceptionBase "Attempting to
  // open too many storages" when all storage ids are taken.
  OdbStorage(const String::String& path, std::uint32_t maxSize, bool slave, std::uint32_t lockBudget);
  ~OdbStorage();
  OdbStorage(const OdbStorage&) = delete;
  OdbStorage& operator=(const OdbStorage&) = delete;

  // Opens or creates the files; raises storage event 2 on success.
  bool open();
  // 1 when it was open and closed cleanly, else 0.
  int close();
  bool isOpen() const;
  // True once a failed write (or undo) left the storage refusing commits:
  // memory and files part ways until it is closed and opened again, and
  // the open's recovery brings them back in line.
  bool refusesCommits() const;
  // Before the open: the size the data file may grow to, at most (and by
  // default) the largest its format allows (kMaxDataFileSize).
  void setSizeLimit(std::uint32_t bytes);
  // True when the data file can still take `bytes`, by growing or (counted
  // only when growing falls short) in its free space; else false with the
  // words that name the database and what to do.
  bool hasRoomFor(std::uint64_t bytes, String::String& why);
  // The system error of the first write of one of the storage's files that
  // failed (a full disk, a file system turned read-only), 0 while none
  // failed: a server says by it why it cannot save.
  int writeFailure() const;
  // The data file's path, for words that name the storage.
  const String::String& dataFilePath() const;

  // The fault filter of callers' scopes: -1 (continue execution) when a
  // mapped file handled the access violation, else 0.
  static int exceptionFilter(const AccessViolationRecord& record);
  static void* nullBuffer();

  // ---- events ----
  OdbEventEvent& eventEvent() { return fEventEvent; }
  OdbStorageEventEvent& storageEventEvent() { return fStorageEventEvent; }
  OdbErrorEvent& errorEvent() { return fErrorEvent; }
  OdbObjectAccessEvent& objectAccessEvent() { return fObjectAccessEvent; }
  void addEventHandler(OdbEventHandler* handler) { fEventEvent.attach(handler); }
  void addStorageEventHandler(OdbStorageEventHandler* handler) { fStorageEventEvent.attach(handler); }
  void setErrorHandler(OdbErrorHandler* handler) { fErrorEvent.setHandler(handler); }
  void setObjectAccessHandler(OdbObjectAccessHandler* handler) { fObjectAccessEvent.setHandler(handler); }
  // Model event: the first answer other than -1, else 0.
  int raiseEvent(std::uint32_t objectId, int code, std::intptr_t arg1, std::intptr_t arg2);
  int raiseStorageEvent(int code, int nParam, void* pParam);
  // The error handler's answer; 0 without a handler.
  int raiseError(int code, const char* message, void* param = nullptr);
  void raiseObjectAccess(OdbObject* object);

  // ---- objects ----
  OdbObject* allocateObject(std::uint16_t classAppId, std::uint32_t size);
  void freeObject(OdbObject* object);
  void* allocateRawData(std::uint32_t size);
  void freeRawData(void* pointer);
  OdbObject* getObject(std::uint32_t id);
  // getObject of the storage that holds `where`.
  static OdbObject* getObject(const void* where, std::uint32_t id);
  OdbObject* findObject(std::uint32_t id);
  // The object write-locked for the calling thread, waiting for the lock;
  // null when the id is not allocated.
  OdbObject* getWriteableObject(std::uint32_t id);
  // The object only when its write lock is granted at once, else null.
  OdbObject* getObjectIfWritable(std::uint32_t id);
  // Server build: takes the write lock (1), or releases a read lock; a write
  // lock lasts until the transaction ends. The client build locks nothing.
  int writeLock(std::uint32_t id);
  void unlock(std::uint32_t id);
  // 0 id not allocated, 1 write lock held (or the storage is exclusive, or
  // the client build), 2 no lock, 3 read lock.
  int getLockState(std::uint32_t id);
  OdbObject* getRoot();
  void setRoot(OdbObject* object);
  OdbObject* getNamedRoot(const char* name);
  void setNamedRoot(const char* name, OdbObject* object);
  std::uint32_t reserveId();
  // isFreeId, isDeletedId, isAllocatedId, isReservedId or isInvalidId.
  int checkId(std::uint32_t id);
  bool isAllocated(std::uint32_t id) { return checkId(id) == isAllocatedId; }
  int getIdKind(std::uint32_t id);
  std::uint32_t getMasterId(std::uint32_t id);
  bool hasMasterId(std::uint32_t id);
  bool isLocalOnly(std::uint32_t id);
  std::uint32_t toObjectId(std::uint32_t id);
  void assignMaster(std::uint32_t localId, std::uint32_t globalId);
  OdbObject* objectOfAddress(const void* address);
  const OdbClassDescriptor* classOf(const OdbObject* object);
  OdbObjectTransientFieldsBase* getTransientFields(std::uint32_t id);
  void setTransientFields(std::uint32_t id, OdbObjectTransientFieldsBase* fields);
  void removeTransientFields(std::uint32_t id);
  OdbThreadAtStorage* threadAtStorage();
  static OdbThreadContext* threadContext();
  // A thread other than the opener joins the storage before its first call
  // and leaves it at its end; leaving rolls back what it left open. False
  // when it cannot join (no lock id left): it must not use the storage.
  bool login();
  void logout();
  // The calling thread's user context (owned by its thread context).
  OdbUserContext* userContext();
  void setUserContext(OdbUserContext* context);
  void setBlobIntegrityChecks(bool on);

  // ---- transactions ----
  bool beginTransaction();
  int commit();
  bool rollback();
  void rollbackAll();
#ifdef VEXIL_SERVER_BUILD
  // True when the calling thread has a transaction level open.
  bool isInTransaction();
  // Removes what the system root cannot reach (a master storage only).
  void GC();
  // Traces the heap's block counts per block size.
  void heapStatistics();
  // The transaction images the open undid: 0 after a clean stop.
  std::uint32_t restoredImageCount();
  // Before the calling thread tells anyone what its transaction read: waits
  // until every change it was shown is durable (a commit lets its locks go
  // once its write is ordered, before it is durable). Throws when that
  // write failed: nothing of it may be told. Called outside the section.
  void awaitDurableSeen();
  // Whether awaitDurableSeen would return at once; never waits.
  bool durableSeen();
  // Before the calling thread tells that a lock or a change it asked for is
  // granted, which tells nothing of the objects it only locked to write:
  // waits as awaitDurableSeen for the commits whose objects it read.
  void awaitDurableRead();
  // Returns once a shared write that carries everything now in memory is
  // durable, a value changed outside every transaction too (one that a
  // rollback never takes back). Throws when that write failed.
  void writeDurably();
  // The object without taking a lock, for a caller whose own locks keep
  // what it reads from changing meanwhile; null when the id names none.
  OdbObject* peekObject(std::uint32_t id);
#endif

  // ---- the owner's parts ----
  OdbStorageImp* imp() const { return fimp; }
  // Slot 0: the synchronisation layer's component; the facade deletes it.
  OdbExternalComponent* externalComponent(int slot) const { return fExternalComponents[slot]; }
  void setExternalComponent(int slot, OdbExternalComponent* component);
  Synchro::CondCriticalSectionObject<1>& lock() { return fLock; }

private:
#ifdef VEXIL_SERVER_BUILD
  void lockSystemRoot();
#endif
  OdbEventEvent fEventEvent;
  OdbStorageEventEvent fStorageEventEvent;
  OdbErrorEvent fErrorEvent;
  OdbObjectAccessEvent fObjectAccessEvent;
  OdbStorageImp* fimp = nullptr;
  OdbExternalComponent* fExternalComponents[kExternalComponentCount] = {};
  Synchro::CondCriticalSectionObject<1> fLock;
};

}  // namespace Vexil::Odb
