// The implementation behind OdbStorage: the storage's files, its heap, its
// id manager, its class table and page log, and its life cycle.
//
// open() runs a fixed sequence of small steps (each a member, so tests can
// drive and check them one by one): folder lock, an interrupted creation
// started again, page-log recovery, data file, id maps, header check or
// creation, address ranges, relocation, heap and blob manager, class
// mapping, a handed-over blob scheme conversion,
// dispatch-table reinstall and conversion, new classes, login, blob-log
// recovery, integrity check, system root, first commit, the end of a
// creation, leftover clean-up.
// Any failure runs the clean-up after a failed open, which releases every
// mapping.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "_MapFile.h"
#include "_OdbContext.h"
#include "_OdbException.h"
#include "_OdbIdManager.h"
#include "_OdbMetaClass.h"
#include "_OdbStorageHeap.h"
#include "_OdbWriteGrants.h"
#include "_string.h"

namespace Vexil::Odb {

class OdbStorage;
class OdbBackup;
class OdbBlobManager;
struct OdbOldBlobMap;
class OdbObject;
class OdbObjectTransientFieldsBase;
class OdbPageLog;
class OdbStorageImp;
class OdbThreadAtStorage;
class OdbServerTransaction;

// Files of a format this program cannot read or upgrade. Raised where the
// older design ended the process; program entries turn it into exit code -1.
class OdbFormatUpgradeError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

// The two lock-free process-wide tables are limited to these ids.
constexpr std::uint8_t kFirstStorageId = 1;
constexpr std::uint8_t kLastStorageId = 254;

#ifdef VEXIL_SERVER_BUILD
// The server build replaces page commit and rollback (per-object images);
// it installs its strategy before any storage opens.
struct OdbServerPageStrategy {
  bool (*commit)(OdbStorageImp& storage) = nullptr;
  bool (*rollback)(OdbStorageImp& storage) = nullptr;
};
void setServerPageStrategy(const OdbServerPageStrategy& strategy);

class OdbLockManager;
class OdbGroupCommit;
#endif

class OdbStorageImp final : public OdbContextStorage, public OdbIdManagerStorage {
public:
  OdbStorageImp(OdbStorage* facade, const String::String& path, std::uint32_t maxSize, bool slave,
                std::uint32_t lockBudget);
  ~OdbStorageImp();
  OdbStorageImp(const OdbStorageImp&) = delete;
  OdbStorageImp& operator=(const OdbStorageImp&) = delete;

  bool open();
  int close();
  bool isOpen() const { return storageHeader != nullptr; }
  bool refusesCommits() const;
  // A write of a storage file failed with `error`: the first is kept.
  void noteWriteFailure(int error) noexcept;
  int writeFailure() const noexcept;
  // " (a write failed: <the system's words>)" after a failed write, else empty.
  std::string failedWriteWords() const;

  // ---- the open sequence, in order ----
  // Exclusive lock of the storage folder: one storage per folder.
  void openLockFolder();
  // A new storage's files are complete only after its first commit; until
  // then the creation tag (LOGS/<name>.CREATING) marks them. An open that
  // finds the tag removes what the interrupted creation left and creates
  // the storage anew; an open that finds no data yet writes the tag first.
  void openRestartInterruptedCreation();
  // Throws the damage when the data file holds no storage but an id map does.
  void refuseLostDataFile() const;
  // Page-log recovery, before anything is mapped.
  void openRecoverLog();
  void openMapDataFile();
  void openIdMaps();
  // The page log shadows every file from here on.
  void openAttachPageLog();
  // A new file gets its header and empty maps; an existing one is checked.
  // False: a newer format (the open answers false).
  bool openCreateOrCheckHeader();
  void openEnterAddressRanges();
  void openRelocate();
  void openAttachHeap();
  void openMapClasses();
  // Converts a format-1 blob tree handed over before open (below).
  // False when a pending blob log stops the upgrade and the error handler
  // answers non-zero (the open then fails quietly); otherwise it throws.
  bool openUpgradeBlobScheme();
  // Reinstalls every object's dispatch table, converts changed classes and
  // records the program's identity.
  void openCheckApplication();
  void openAddNewClasses();
  bool openLogin();
  // Replays the blob log of a transaction that did not commit.
  void openRecoverBlobLog();
  void openCheckIntegrity();
  void openSystemRoot();
  void openFirstCommit();
  // Makes a new storage's files durable and removes the creation tag.
  void openFinishCreation();
  void openDeleteLeftovers();
  // Releases everything an unsuccessful open acquired.
  void cleanupFailedOpen();

  // Steps of openCheckApplication, on their own.
  // Objects whose dispatch table was rewritten.
  std::uint32_t reinstallVirtualTables();
  // Converts the objects of changed classes (_OdbUpgrade.h).
  void fixupObjects();
  // Identity of the running program image (build id and vptr position).
  static void programIdentity(std::uint32_t identity[2]);

  // ---- size (_OdbStorageImp.cpp) ----
  void setSizeLimit(std::uint32_t bytes);
  bool hasRoomFor(std::uint64_t bytes, String::String& why);
  // What the data file can still grow by; needs no section.
  std::uint64_t growthRoom() const { return fBaseFile->growthRoom(); }

  // ---- objects (_OdbAccess.cpp) ----
  // Null when the heap cannot give the block; OdbStorageFullError when a
  // file of the storage cannot grow for it (_OdbStorageFull.h).
  OdbObject* allocateObject(std::uint16_t classAppId, std::uint32_t size);
  void freeObject(OdbObject* object);
  void* allocateRawData(std::uint32_t size);
  void freeRawData(void* pointer);
  OdbObject* getObject(std::uint32_t id);
  OdbObject* findObject(std::uint32_t id);
  OdbObject* getRoot();
  void setRoot(OdbObject* object);
  OdbObject* getNamedRoot(const char* name);
  void setNamedRoot(const char* name, OdbObject* object);
  std::uint32_t reserveId();
  int checkId(std::uint32_t id);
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
  OdbObject* getOrCreateObject(const char* className, std::uint32_t id, bool& created);
  OdbObject* createObject(const OdbClassDescriptor* descriptor);
  void changeObjectId(std::uint32_t oldId, std::uint32_t newId) override;
  BlockHdr* getRawDataBlock(const void* pointer, void*& body, std::uint32_t& size);
  bool ptrInHeap(const void* pointer) const;
  void* objectAddress(std::uint32_t id);
  // The system root, null when the header points to something else.
  OdbObject* systemRoot();

  // ---- transactions (_OdbTransaction.cpp) ----
  bool beginTransaction();
  int commit();
  bool rollback();
  void rollbackAll();
  bool login();
  void logout();
  // Makes this storage the calling thread's current one.
  void makeCurrent();
  // Throws OdbStorageBrokenError (after the error event) while the storage
  // refuses commits: a failed commit is unsettled (OdbPageLog::commitUnsettled)
  // or a committed one's blob log could not be emptied.
  void refuseBlobChangeWhileBroken();
  // The full and the fast integrity check (_OdbCheck.cpp): true when they
  // found nothing wrong; findings are traced as "CHK:" lines.
  bool checkStorageIntegrity(bool quiet);
  bool checkStorageIntegrityFast();

  // ---- blobs ----
  // Null while the storage is closed.
  OdbBlobManager* blobManager() const { return fBlobManager.get(); }
  OdbBackup& backup() { return *fBackup; }
  bool backupInProgress() const;
  void setBlobIntegrityChecks(bool on);
  // The blob map of a format-1 data file, handed over by its migration: the
  // next open converts the blob tree to the current scheme (the counts are
  // copied). A conversion that fails throws OdbFormatUpgradeError.
  void setPendingBlobSchemeUpgrade(const OdbOldBlobMap& oldMap);

  // ---- parts ----
  OdbStorage* facade() const { return fFacade; }
  std::uint8_t storageId() const { return fStorageId; }
  bool isSlave() const { return fSlave; }
  bool isNew() const { return fIsNew; }
  bool isOpening() const { return fOpening; }
  bool isFinishingOpen() const { return fFinishingOpen; }
  OdbStorageHeader* header() const { return storageHeader; }
  OdbStorageHeap& heap() { return *fHeap; }
  MapFile& baseFile() { return *fBaseFile; }
  OdbIdManager& idManager() { return *fIdManager; }
  OdbPageLog& pageLog() { return *fPageLog; }
  OdbStorageClassTable& classTable() { return *fClassTable; }
  const String::String& dataFilePath() const { return fDataPath; }
  const String::String& logFilePath() const { return fLogPath; }
  // The id maps' files: the global map's (the master's only map), and a
  // slave's local map's (empty for a master).
  const String::String& globalIdMapPath() const { return fGlobalIdPath; }
  const String::String& localIdMapPath() const { return fLocalIdPath; }
  const String::String& logFolder() const { return fLogFolder; }
  const String::String& backupTempFolder() const { return fBackupTempFolder; }
  const String::String& blobFolder() const { return fBlobFolder; }
  const String::String& storageFolder() const { return fFolder; }

  // Raises the facade's error event; the handler's answer, 0 without one.
  int raiseError(int code, const char* message, void* param = nullptr);

  // OdbContextStorage
  std::uint8_t contextStorageId() const override { return fStorageId; }
  String::String blobLogFileName() override;
  void raiseContextError(int code, const String::String& message) override;

#ifdef VEXIL_SERVER_BUILD
  // ---- object locks of the calling thread (_OdbStorageLocks.cpp) ----
  // Each runs inside the storage section and does nothing (grants) while
  // the storage is exclusive: opening or collecting garbage.
  void readLock(std::uint32_t id);
  int writeLock(std::uint32_t id);
  int tryWriteLock(std::uint32_t id);
  void createLock(std::uint32_t id, int previousIdState);
  void unlock(std::uint32_t id);
  void unlockAll();
  void lockForDelete(std::uint32_t id);
  // A write "lock" of the exclusive mode: counted, nothing locked.
  int exclusiveWrite(std::uint32_t id);
  // OdbStorage::getLockState's answer.
  int lockStateOf(std::uint32_t id);
  OdbLockManager& lockManager();
  const WriteGrantCounts& writeGrantCounts() const { return *fWriteGrants; }
  // At close: the closing thread's locks end, and the manager goes (every
  // other thread has logged out by then).
  void endLocksAtClose();
  bool isExclusive() const { return fOpening || fExclusive; }
  void setExclusive(bool on) { fExclusive = on; }
  // The calling thread's context, made current for this storage.
  OdbThreadContext& callerContext();

  // ---- server transactions (_OdbServerTxn.cpp) ----
  bool serverBeginTransaction();
  int serverCommit();
  // Whether commits share their writes (the group commit), so that one may
  // order its changes and let its locks go before its write is durable.
  bool commitsOrderWrites() const;
  // The outermost commit that lets its locks go once its write is ordered.
  void commitOrdered(OdbThreadAtStorage& tas, OdbServerTransaction& txn);
  // Waits until the changes this thread's locks have shown it are durable
  // (OdbThreadAtStorage::fDurableNeed); throws when their write failed.
  void awaitDurableSeen();
  bool durableSeen();
  // The same for the commits whose objects it read
  // (OdbThreadAtStorage::fDurableNeedRead).
  void awaitDurableRead();
  void awaitDurableUpTo(std::uint64_t ticket);
  // A write of everything in memory, waited for until durable.
  void writeDurably();
  bool serverRollback(bool raiseEvents = true);
  void serverRollbackAll();
  // Replays the thread's blob log from `from`, newest first. A replay that
  // fails leaves the storage refusing commits and answers false: the log
  // stays for the next open.
  bool restoreBlobsOfRollback(OdbThreadAtStorage& tas, std::uint64_t from);
  // The calling thread's level: -1 outside a transaction.
  int transactionLevel();
  // At open: undoes every image the header's list holds.
  void restorePendingImages();
  // The images the last open undid (what a crash left uncommitted).
  std::uint32_t restoredImageCount() const { return fRestoredImages; }
  // The shared durable writes of the threads' commits.
  OdbGroupCommit& groupCommit() { return *fGroupCommit; }
  // The thread's blob log file was just created: its image, made durable.
  void serverBlobLogCreated(OdbThreadAtStorage& tas);
  // Garbage collection and heap statistics (_OdbServerGC.cpp).
  void GC();
  void heapStatistics();
  // The collection's rollback: it runs alone and takes no undo images, so
  // its pages come back from the page log's before-images.
  void rollbackAlone();
#endif
  // The calling thread joins or leaves the storage (not the opener's own
  // log-in); false when it cannot be logged in.
  bool attachThread();
  void detachThread();

  // The storage of an id (1..254), null when free.
  static OdbStorageImp* storageById(std::uint8_t id);
  static void* nullBuffer();
  static std::uint32_t nullBufferSize();

#ifdef ODB_TEST_HOOKS
  // Points of a new storage's first open where the process kills itself
  // with SIGKILL (the commit's own points are the page log's).
  enum class CreationCrashPoint {
    kNone,
    kAfterTag,           // the tag is on disk, no storage file yet
    kAfterFilesOpened,   // empty data and id-map files and log
    kBeforeFirstCommit,  // header and maps built in memory only
    kBeforeTagRemoved,   // first commit done, tag still there
    kAfterTagRemoved,    // the storage is complete
  };
  static void setCreationCrashPoint(CreationCrashPoint point) noexcept;
#endif

private:
  void buildPaths(const String::String& path);
  void allocateStorageId(const String::String& path);
  void createNullBuffer();
  void unlockFolder();
  void removeAddressRanges();
  void closeFiles();
  bool commitPages();
  bool rollbackPages();
  // After a data commit with blob changes: the blob log emptied and the
  // header's blob-commit byte back at 1. Never throws: the commit stands.
  void settleBlobLog(OdbThreadAtStorage& tas);
  // Raises the error event and throws OdbStorageBrokenError.
  // The client's rollback of its blob files: the empty text, or why the
  // storage now refuses commits.
  String::String rollbackBlobs(OdbThreadAtStorage& tas);
  [[noreturn]] void refuseBrokenCommit();
  static bool onMapFileError(void* user, MapFile* file, int code, const String::String& message);
  // A file's mapping grew: the storage map takes the grown slots.
  static void onMapFileGrown(void* user, MapFile* file, void* start, std::uint32_t size);
  // Throws OdbStorageFullError when a file of the storage could not grow
  // for the allocation that just failed.
  void throwIfCannotGrow();
  static int onHeapError(void* user, int code, const char* message);
  static int onLogError(void* user, int code, const String::String& message);

  OdbStorage* fFacade;
  std::map<std::uint32_t, OdbObjectTransientFieldsBase*> fTransientFields;
  std::unique_ptr<MapFile> fBaseFile;
  std::unique_ptr<OdbStorageHeap> fHeap;
  std::unique_ptr<OdbIdManager> fIdManager;
  std::unique_ptr<OdbPageLog> fPageLog;
  bool fSlave;
  String::String fDataPath;
  String::String fLocalIdPath;
  String::String fGlobalIdPath;
  String::String fLogPath;
  String::String fLogFolder;
  String::String fBackupTempFolder;
  String::String fBlobFolder;
  String::String fFolder;
  String::String fCreationTag;
  OdbStorageHeader* storageHeader = nullptr;
  std::unique_ptr<OdbStorageClassTable> fClassTable;
  std::uint32_t fTsn = 0;
  std::uint8_t fStorageId = 0;
  bool fIsNew = false;
  // This open creates the storage (the creation tag is on disk).
  bool fCreating = false;
  bool fOpening = false;
  bool fFinishingOpen = false;
  std::uint32_t fRestoredImages = 0;
  bool fLoggedIn = false;
  bool fRangesEntered = false;
  // A failed page write the handler already answered.
  bool fPageWriteReported = false;
  std::atomic<int> fWriteFailure{0};
  int fFolderLock = -1;
  std::unique_ptr<OdbBackup> fBackup;
  std::unique_ptr<OdbBlobManager> fBlobManager;
  bool fBlobIntegrityChecks = true;
  bool fBlobUpgradePending = false;
  std::uint32_t fOldBlobWidth = 0;
  std::vector<std::uint8_t> fOldBlobCounts;
#ifdef VEXIL_SERVER_BUILD
  std::unique_ptr<OdbLockManager, void (*)(OdbLockManager*)> fLockManager{nullptr, nullptr};
  // Apart from the storage's own memory: 8 KiB of counts.
  std::unique_ptr<WriteGrantCounts> fWriteGrants = std::make_unique<WriteGrantCounts>();
  bool fExclusive = false;
  std::unique_ptr<OdbGroupCommit> fGroupCommit;
#endif
};

}  // namespace Vexil::Odb
