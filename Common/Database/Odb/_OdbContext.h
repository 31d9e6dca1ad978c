// Thread contexts: what the object database knows about the calling thread
// without passing it through every call. One OdbThreadContext per thread that
// is logged in to a storage (the context manager, _OdbMulti.h, makes and
// destroys it), found through one thread-local variable: the state of the
// field transfer running on the thread, its lock id, its transaction object
// and one OdbThreadAtStorage per storage it is logged in to, at the index of
// that storage's id.
//
// A context belongs to its thread; nothing here locks. The lock members
// serve the server build's lock manager.
#pragma once

#include <cstdint>

#include "_string.h"

namespace Vexil::Synchro {
class EventObject;
template <int Locking>
class CondCriticalSectionObject;
}  // namespace Vexil::Synchro

namespace Vexil::Odb {

class OdbStorage;
class OdbObjectStream;
class OdbThreadAtStorage;
class OdbThreadTransaction;
class ThreadLockSet;

// Per-thread limits and lock parameters; the server build sets its own.
#ifdef VEXIL_SERVER_BUILD
// Storage ids 1 to 15.
inline constexpr unsigned ODB_MAX_STORAGES_PER_THREAD = 16;
#else
// Storage ids 1 to 254.
inline constexpr unsigned ODB_MAX_STORAGES_PER_THREAD = 255;
#endif
inline constexpr std::uint32_t ODB_LOCK_WAIT_TIME = 20000;  // ms a lock wait may take
// A thread's lock table starts with this many buckets and grows with its locks.
inline constexpr std::uint32_t ODB_THREAD_LOCK_BUCKETS = 727;

// What the persistent field visitors do on this thread.
enum OdbTransferMode : std::int32_t {
  tmEnumIds = 0,
  tmEnumRawData = 1,
  tmEnumBlobs = 2,
  tmStreamOut = 3,
  tmStreamOutNoBlobs = 4,
  tmApplyBody = 5,
  tmStreamIn = 6,
  tmStreamInNoBlobs = 7,
  tmCopy = 8,
  tmCopyMapped = 9,
};

// The storage as its thread contexts see it; the storage implementation
// provides it.
class OdbContextStorage {
public:
  // The storage's id, 1 to 254: the index of its per-thread state.
  virtual std::uint8_t contextStorageId() const = 0;
  // Full name of the calling thread's blob log file: UPGRADE.LOG while the
  // storage finishes its open, else the blob manager's BLOB.LOG.
  virtual String::String blobLogFileName() = 0;
  // Hands an error to the storage's error event (its answer is not used).
  virtual void raiseContextError(int code, const String::String& message) = 0;

protected:
  ~OdbContextStorage() = default;
};

// Per-thread data a user of the database attaches; the context owns it.
class OdbUserContext {
public:
  virtual ~OdbUserContext() = default;
};

class OdbThreadContext {
public:
  // The transaction object comes from the blob-transaction unit, which
  // installs how it is made; until then contexts have none.
  struct TransactionHooks {
    OdbThreadTransaction* (*create)(OdbThreadContext* owner) = nullptr;
    void (*destroy)(OdbThreadTransaction* transaction) = nullptr;
  };
  static void setTransactionHooks(const TransactionHooks& hooks);

  explicit OdbThreadContext(std::uint16_t lid);
  ~OdbThreadContext();
  OdbThreadContext(const OdbThreadContext&) = delete;
  OdbThreadContext& operator=(const OdbThreadContext&) = delete;

  // Creates the state for the storage at the index of its id and makes it
  // current; null when the id has no slot or the slot is taken.
  OdbThreadAtStorage* allocateTas(OdbContextStorage* storageImp);
  // Deletes the entry if any; currStorageId is left as it is.
  void freeTas(std::uint8_t tsid);
  OdbThreadAtStorage* tasAt(std::uint8_t tsid) const;
  // The calling thread's slot for a storage id, 0 when it is not logged in
  // to it. The client build's slot is the storage id; the server build keeps
  // a per-thread map (15 slots per thread).
  static std::uint8_t slotOf(std::uint8_t storageId);
  static void setSlotOf(std::uint8_t storageId, std::uint8_t slot);
  // The calling thread's state on a storage id, null when none.
  OdbThreadAtStorage* tasOfStorage(std::uint8_t storageId) const;
  OdbThreadAtStorage* currentAtStorage() const { return tasList[currStorageId]; }

  std::uint16_t lid() const { return fLid; }
  OdbThreadTransaction* transaction() const { return fTransaction; }
  OdbUserContext* userContext() const { return fUserContext; }
  // Takes ownership; an earlier user context is deleted.
  void setUserContext(OdbUserContext* context);

  void beginEnumerate(void* ids, bool ownedOnly) {
    fMode = tmEnumIds;
    fModeData = ids;
    fOwnedOnly = ownedOnly ? 1 : 0;
  }
  void endEnumerate() {
    fMode = tmCopy;
    fModeData = nullptr;
    fOwnedOnly = 0;
  }
  void endStream() {
    fMode = tmCopy;
    fStream = nullptr;
  }

  OdbObjectStream* fStream = nullptr;
  std::int32_t fMode = tmCopy;
  std::uint8_t fOwnedOnly = 0;
  void* fModeData = nullptr;
  void* fModeData2 = nullptr;
  Synchro::EventObject* fEvent;
  std::uint32_t fLockWaitTime = ODB_LOCK_WAIT_TIME;
  Synchro::CondCriticalSectionObject<1>* fLockSection;
  std::uint8_t currStorageId = 0;
  std::uint16_t fLid;
  ThreadLockSet* fLocks;
  void* fWaitList = nullptr;  // the lock manager's
  std::uint8_t fWaitCancelled = 0;  // the awaited object was deleted
  // A reader that can start again (a fetch holding no write lock): in a
  // wait cycle with writers, its wait is the one given up (fYielded).
  std::uint8_t fYieldsToWriters = 0;
  std::uint8_t fYielded = 0;
  // Its read waits queue ahead of waiting writers (see ReadsFirst).
  std::uint8_t fReadsFirst = 0;
  // Its reads are a check's, let go of once it has judged (CheckingReader):
  // in a wait cycle its wait gives way, whatever locks it holds.
  std::uint8_t fChecking = 0;
  // The age of the thread's transaction (see setTransactionTicket): in a
  // wait cycle the youngest gives way. 0: none known.
  std::uint64_t fTransactionTicket = 0;
  // Its wait was given up for an older transaction's (it fails kDeadlock).
  std::uint8_t fOutranked = 0;
  // The KeptWaits scopes the thread is in (a destructor, a reply without a
  // status): its waits there never fail for another thread's sake.
  std::uint8_t fKeptWaits = 0;
  OdbThreadAtStorage* tasList[ODB_MAX_STORAGES_PER_THREAD] = {};
  OdbUserContext* fUserContext = nullptr;
  OdbThreadTransaction* fTransaction = nullptr;
};

namespace ContextDetail {
// The calling thread's context; written by the context manager only.
extern thread_local constinit OdbThreadContext* tlsContext;
}  // namespace ContextDetail

// The calling thread's context, null while it is logged in to no storage.
inline OdbThreadContext* odbThreadContext() noexcept { return ContextDetail::tlsContext; }

}  // namespace Vexil::Odb
