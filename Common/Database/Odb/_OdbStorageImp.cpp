#include "_OdbStorageImp.h"
#include "_OdbServerTxn.h"

#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Misc/_fileutil.h"
#include "Platform/_platform.h"
#include "_Arena.h"
#include "_OdbBackup.h"
#include "_OdbBlobLog.h"
#include "_OdbBlobManager.h"
#include "_OdbCheck.h"
#include "_OdbCriticalSection.h"
#include "_OdbEvents.h"
#include "_OdbGroupCommit.h"
#include "_OdbMulti.h"
#include "_OdbObject.h"
#include "_OdbOpenCheck.h"
#include "_OdbRequire.h"
#include "_OdbStorage.h"
#include "_OdbStorageDamagedError.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageLog.h"
#include "_OdbSysRoot.h"
#include "_OdbThreadAtStorage.h"
#include "_OdbUpgrade.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

#ifdef VEXIL_SERVER_BUILD
constexpr std::uint32_t kServerSpillPages = 4096;
// Pages of each file a shared write leaves writable (their images wait in
// memory beside the spill area's records).
constexpr std::uint32_t kServerKeptPages = 256;
#endif

// Storage ids 1..254; 0 is never used. The client uses its storages from
// one thread, so the table is not locked there.
constinit OdbStorageImp* gStorageTable[256] = {};

char* gNullBuffer = nullptr;
std::uint32_t gNullBufferMiddle = 0;
constexpr char kNullHeader[] = "N U L L  B U F F E R  H E A D E R";
constexpr char kNullFooter[] = "N U L L  B U F F E R  F O O T E R";
static_assert(sizeof kNullHeader == 34 && sizeof kNullFooter == 34);

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

#ifdef ODB_TEST_HOOKS
std::atomic<int> gCreationCrashPoint{0};

void creationCrashPoint(OdbStorageImp::CreationCrashPoint point) noexcept {
  if (gCreationCrashPoint.load() == int(point)) ::kill(::getpid(), SIGKILL);
}
#define ODB_CREATION_CRASH_POINT(point) creationCrashPoint(OdbStorageImp::CreationCrashPoint::point)
#else
#define ODB_CREATION_CRASH_POINT(point) ((void)0)
#endif

bool removeFile(const String::String& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

// A data file that holds no storage yet: missing, shorter than its prefix
// or with no used size recorded. One that cannot be read is not taken for
// empty: its open fails as usual.
bool holdsNoStorage(const String::String& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  MapFilePrefix head{0, 0};
  ssize_t got;
  do {
    got = ::pread(fd, &head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  ::close(fd);
  if (got < 0) return false;
  return got < static_cast<ssize_t>(sizeof head) || head.size == 0;
}

// An id map that holds a storage's entries. A creation never leaves one
// without its data file: every file it makes is under the creation tag.
bool holdsStorageEntries(const String::String& path) {
  return ::access(path.c_str(), F_OK) == 0 && !holdsNoStorage(path);
}

}  // namespace

#ifdef ODB_TEST_HOOKS
void OdbStorageImp::setCreationCrashPoint(CreationCrashPoint point) noexcept { gCreationCrashPoint.store(int(point)); }
#endif

// ---- construction ----

OdbStorageImp::OdbStorageImp(OdbStorage* facade, const String::String& path, std::uint32_t maxSize, bool slave,
                             std::uint32_t lockBudget)
    : fFacade(facade), fSlave(slave), fBackup(std::make_unique<OdbBackup>(this)) {
  VTRACE(1, "OdbStorageImp::OdbStorageImp(this=%p,%s)", static_cast<void*>(this), path.c_str());
  allocateStorageId(path);
  VTRACE(3, "OdbStorageImp::OdbStorageImp(), step 1");
  try {
    buildPaths(path);
    VTRACE(3, "OdbStorageImp::OdbStorageImp(), step 2");
    fBaseFile = std::make_unique<MapFile>(fDataPath, lockBudget - 2 * (lockBudget / 8), maxSize);
    fBaseFile->setErrorCallback(this, &onMapFileError);
    fBaseFile->setSizeLimit(kMaxDataFileSize);
    fBaseFile->setGrowthWeight(kDataFileGrowthWeight);
    fHeap = std::make_unique<OdbStorageHeap>(*fBaseFile);
    fHeap->setErrorRaiser(this, &onHeapError);
    fClassTable = std::make_unique<OdbStorageClassTable>(*fHeap);
    VTRACE(3, "OdbStorageImp::OdbStorageImp(), step 3");
    if (slave)
      fIdManager = std::make_unique<OdbIdManagerSlave>(fGlobalIdPath, lockBudget / 8, maxSize / 16, fLocalIdPath,
                                                       lockBudget / 8, maxSize / 32);
    else
      fIdManager = std::make_unique<OdbIdManagerMaster>(fGlobalIdPath, 2 * (lockBudget / 8), maxSize / 16);
    VTRACE(3, "OdbStorageImp::OdbStorageImp(), step 4");
    for (MapFile* file : {fIdManager->getGlobalMap(), fIdManager->getLocalMap()})
      if (file) file->setErrorCallback(this, &onMapFileError);
    for (MapFile* file : {fBaseFile.get(), fIdManager->getGlobalMap(), fIdManager->getLocalMap()})
      if (file) file->setGrowthCallback(this, &onMapFileGrown);
    VTRACE(3, "OdbStorageImp::OdbStorageImp(), step 5");
#ifdef VEXIL_SERVER_BUILD
    // First writes queue their records while a shared write is under way:
    // room for the pages many threads first write meanwhile.
    fPageLog = std::make_unique<OdbPageLog>(fLogPath, fBaseFile->getPageSize(), kServerSpillPages);
    fGroupCommit = std::make_unique<OdbGroupCommit>(*this);
#else
    fPageLog = std::make_unique<OdbPageLog>(fLogPath, fBaseFile->getPageSize());
#endif
    fPageLog->setErrorCallback(this, &onLogError);
    createNullBuffer();
  } catch (...) {
    gStorageTable[fStorageId] = nullptr;
    throw;
  }
}

OdbStorageImp::~OdbStorageImp() {
  if (isOpen()) {
    try {
      close();
    } catch (...) {
      // Destruction goes on: the files are closed below.
    }
  }
  fBlobManager.reset();
  closeFiles();
  for (auto& entry : fTransientFields) delete entry.second;
  fTransientFields.clear();
  fPageLog.reset();
  fClassTable.reset();
  fHeap.reset();
  fIdManager.reset();
  fBaseFile.reset();
  ODB_STORAGE_TABLE_BLOCK();
  gStorageTable[fStorageId] = nullptr;
}

void OdbStorageImp::allocateStorageId(const String::String& path) {
  ODB_STORAGE_TABLE_BLOCK();
  for (unsigned id = kFirstStorageId; id <= kLastStorageId; ++id) {
    if (gStorageTable[id]) continue;
    gStorageTable[id] = this;
    fStorageId = static_cast<std::uint8_t>(id);
    VTRACE(1, "Allocated id=%d for storage %s", int(id), path.c_str());
    return;
  }
  static const char kTooMany[] = "Attempting to open too many storages";
  VTRACE(1, "%s", kTooMany);
  raiseError(ODB_ERR_TOO_MANY_STORAGES, kTooMany);
  throw OdbExceptionBase(kTooMany);
}

void OdbStorageImp::buildPaths(const String::String& path) {
  const String::String full = Win32Platform::getFullPathName(path, ".");
  fFolder = String::String(folderOf(full.c_str()));
  fDataPath = full + ".odb";
  fLocalIdPath = full + ".lim";
  fGlobalIdPath = full + ".gim";
  fLogFolder = fFolder + "LOGS/";
  fBackupTempFolder = fFolder + "BKTEMP/";
  // Durable in its parent before the log and the creation tag go in.
  if (!BlobFiles::makeFolders(fLogFolder))
    throw Exceptions::VexilLibException(std::string("Cannot create directory ") + fLogFolder.c_str());
  fLogPath = fLogFolder + "CURRENT.LOG";
  // One tag per storage name: another storage in the folder is no business
  // of this one's creation.
  fCreationTag = fLogFolder + String::String(full.c_str() + fFolder.length()) + ".CREATING";
  fBlobFolder = fFolder + "BLOBS/";
}

void OdbStorageImp::createNullBuffer() {
  if (gNullBuffer) return;
  const std::uint32_t middle = OdbClassDescriptor::largestSize();
  gNullBuffer = new char[sizeof kNullHeader + middle + sizeof kNullFooter]();
  std::memcpy(gNullBuffer, kNullHeader, sizeof kNullHeader);
  std::memcpy(gNullBuffer + sizeof kNullHeader + middle, kNullFooter, sizeof kNullFooter);
  gNullBufferMiddle = middle;
}

void* OdbStorageImp::nullBuffer() { return gNullBuffer ? gNullBuffer + sizeof kNullHeader : nullptr; }
std::uint32_t OdbStorageImp::nullBufferSize() { return gNullBufferMiddle; }

OdbStorageImp* OdbStorageImp::storageById(std::uint8_t id) { return gStorageTable[id]; }

// ---- error routes ----

int OdbStorageImp::raiseError(int code, const char* message, void* param) {
  return fFacade ? fFacade->raiseError(code, message, param) : 0;
}

// A failed page write at commit: the handler may have the write tried
// again; otherwise the page log reports the failed commit.
void OdbStorageImp::onMapFileGrown(void* user, MapFile*, void* start, std::uint32_t size) {
  auto* self = static_cast<OdbStorageImp*>(user);
  // Before the ranges are entered the open enters the whole mapping.
  if (self->fRangesEntered)
    StorageMap::enter(start, size, self->fFacade, self->storageHeader, self->fIdManager.get());
}

void OdbStorageImp::setSizeLimit(std::uint32_t bytes) { fBaseFile->setSizeLimit(std::min(bytes, kMaxDataFileSize)); }

bool OdbStorageImp::hasRoomFor(std::uint64_t bytes, String::String& why) {
  const std::uint64_t room = fBaseFile->growthRoom();
  // The free chain is walked only near the limit.
  if (room >= bytes || room + fHeap->freeBytes() >= bytes) return true;
  const bool atLimit = fBaseFile->getSize() + room >= fBaseFile->getSizeLimit();
  why = storageFullText(fDataPath, *fBaseFile, atLimit ? MapFile::kAtSizeLimit : MapFile::kNoAddressSpace);
  return false;
}

void OdbStorageImp::throwIfCannotGrow() {
  throwIfRefusedGrowth(fDataPath, {fBaseFile.get(), fIdManager->getGlobalMap(), fIdManager->getLocalMap()});
}

bool OdbStorageImp::onMapFileError(void* user, MapFile*, int code, const String::String& message) {
  auto* self = static_cast<OdbStorageImp*>(user);
  if (self->raiseError(code, message.c_str())) return true;
  self->fPageWriteReported = true;
  return false;
}

int OdbStorageImp::onHeapError(void* user, int code, const char* message) {
  return static_cast<OdbStorageImp*>(user)->raiseError(code, message);
}

int OdbStorageImp::onLogError(void* user, int code, const String::String& message) {
  auto* self = static_cast<OdbStorageImp*>(user);
  // The handler already answered this page write through the map file.
  if (code == ODB_ERR_PAGE_WRITE && self->fPageWriteReported) {
    self->fPageWriteReported = false;
    return 0;
  }
  return self->raiseError(code, message.c_str());
}

void OdbStorageImp::raiseContextError(int code, const String::String& message) { raiseError(code, message.c_str()); }

String::String OdbStorageImp::blobLogFileName() {
#ifdef VEXIL_SERVER_BUILD
  // One file per transaction, named after its serial number.
  if (!fFinishingOpen) return blobLogNameOfTsn(*this, threadAtStorage()->tsn());
#endif
  return fBlobFolder + (fFinishingOpen ? "LOG/UPGRADE.LOG" : "LOG/BLOB.LOG");
}

// ---- open ----

bool OdbStorageImp::open() {
  VTRACE(1, "Open Database:%s ...", fDataPath.c_str());
  if (storageHeader) {
    VTRACE(1, "Database:%s already open!", fDataPath.c_str());
    return false;
  }
  try {
    openLockFolder();
    openRestartInterruptedCreation();
    openRecoverLog();
    openMapDataFile();
    openIdMaps();
    if (fCreating) ODB_CREATION_CRASH_POINT(kAfterFilesOpened);
    openAttachPageLog();
    if (!openCreateOrCheckHeader()) {
      cleanupFailedOpen();
      return false;
    }
    openEnterAddressRanges();
    openRelocate();
    // Nothing below follows a reference of the file before its structure
    // proved sound.
    if (!fIsNew) OdbOpenStructureCheck(*this).run();
    openAttachHeap();
    openMapClasses();
    if (!openUpgradeBlobScheme()) {
      cleanupFailedOpen();
      return false;
    }
    openCheckApplication();
    openAddNewClasses();
    if (!openLogin()) {
      cleanupFailedOpen();
      return false;
    }
    openRecoverBlobLog();
    openCheckIntegrity();
    openSystemRoot();
    openFirstCommit();
    openFinishCreation();
    fFinishingOpen = false;
    fClassTable->releaseOpenTables();
    openDeleteLeftovers();
    fOpening = false;
    fBlobUpgradePending = false;
    fOldBlobCounts.clear();
  } catch (const OdbExceptionBase&) {
    cleanupFailedOpen();
    throw;
  } catch (const std::exception& e) {
    // A check of the open that failed on what the files hold: the user
    // reads which storage and why.
    cleanupFailedOpen();
    String::String text;
    text.format(0, "Can't open storage %s: %s", fDataPath.c_str(), e.what());
    VTRACE(1, "%s", text.c_str());
    throw OdbStorageDamagedError(text.c_str());
  } catch (...) {
    cleanupFailedOpen();
    throw;
  }
  VTRACE(1, "Open Database Success");
  return true;
}

void OdbStorageImp::openLockFolder() {
  if (fFolderLock >= 0) return;
  // The folder's LOGS, BKTEMP and BLOBS belong to one storage: two storages
  // there would truncate each other's before-images.
  const int fd = ::open(fLogFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    String::String text;
    if (error == EWOULDBLOCK)
      text.format(0, "The storage folder %s is in use by another storage.", fFolder.c_str());
    else
      text.format(0, "Can't lock the storage folder %s: %s", fFolder.c_str(),
                  Win32Platform::lastErrorText(error).c_str());
    VTRACE(1, "%s", text.c_str());
    throw OdbExceptionBase(text.c_str());
  }
  fFolderLock = fd;
}

void OdbStorageImp::unlockFolder() {
  if (fFolderLock < 0) return;
  ::close(fFolderLock);  // ends the flock
  fFolderLock = -1;
}

void OdbStorageImp::openRestartInterruptedCreation() {
  fCreating = false;
  if (::access(fCreationTag.c_str(), F_OK) == 0) {
    // Files of a creation that never reached its first commit hold no data
    // anybody committed, and may be torn in any way; the page log holds at
    // most that first commit's pages.
    VTRACE(1, "The creation of storage %s was interrupted; creating it anew", fDataPath.c_str());
    bool ok = removeFile(fDataPath) && removeFile(fGlobalIdPath) && removeFile(fLogPath);
    if (fSlave) ok = removeFile(fLocalIdPath) && ok;
    ok = ok && BlobFiles::syncFolder(fFolder);
    if (!ok) {
      String::String text;
      text.format(0, "Can't remove the files of the interrupted creation of storage %s: %s", fDataPath.c_str(),
                  Win32Platform::lastErrorText(errno).c_str());
      VTRACE(1, "%s", text.c_str());
      throw OdbExceptionBase(text.c_str());
    }
  } else if (holdsNoStorage(fDataPath) && !fPageLog->holdsRecords()) {
    // A log holding records proves the storage exists: its files were
    // never synced since its commits (a power cut can leave them empty),
    // and recovery writes them from the log.
    refuseLostDataFile();
    // The tag is on disk before the first storage file is created.
    const int fd = ::open(fCreationTag.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const bool ok = fd >= 0 && ::close(fd) == 0 && BlobFiles::syncFolder(fLogFolder);
    if (!ok) {
      String::String text;
      text.format(0, "Can't create storage %s: %s", fDataPath.c_str(), Win32Platform::lastErrorText(errno).c_str());
      VTRACE(1, "%s", text.c_str());
      throw OdbExceptionBase(text.c_str());
    }
  } else {
    return;
  }
  fCreating = true;
  ODB_CREATION_CRASH_POINT(kAfterTag);
}

void OdbStorageImp::refuseLostDataFile() const {
  std::string maps;
  int count = 0;
  for (const String::String* map : {&fGlobalIdPath, &fLocalIdPath})
    if ((map == &fGlobalIdPath || fSlave) && holdsStorageEntries(*map)) {
      maps += (maps.empty() ? "" : " and ") + std::string(map->c_str());
      ++count;
    }
  if (maps.empty()) return;
  // A new storage made here would write over the maps: what they hold
  // belongs to the data that is gone.
  String::String text;
  text.format(0,
              "The data file %s is missing or empty, while %s %s beside it %s entries: the storage's data is lost. "
              "Restore the storage's folder from a backup.",
              fDataPath.c_str(), count > 1 ? "the id maps" : "the id map", maps.c_str(),
              count > 1 ? "hold" : "holds");
  VTRACE(1, "%s", text.c_str());
  throw OdbStorageDamagedError(text.c_str());
}

void OdbStorageImp::openRecoverLog() {
  OdbPageLog::RecoveryFiles files;
  files.data = fDataPath;
  if (fSlave) files.localIdMap = fLocalIdPath;
  files.globalIdMap = fGlobalIdPath;
  fPageLog->openLog(files);
}

namespace {
// A storage file the open cannot map: a damaged header is told as damage,
// anything else with the system's reason; both name the file.
[[noreturn]] void refuseMapFile(const String::String& dataPath, const MapFile& file, const char* kind) {
  String::String text;
  if (const std::uint32_t size = file.badRecordedSize()) {
    text.format(0,
                "The %s %s is damaged: its header gives it %u bytes, more than the file holds and than can be "
                "mapped. Restore the storage's folder from a backup.",
                kind, file.getFileName().c_str(), unsigned(size));
    VTRACE(1, "%s", text.c_str());
    throw OdbStorageDamagedError(text.c_str());
  }
  text.format(0, "Can't open storage %s: its %s %s cannot be opened or mapped: %s", dataPath.c_str(), kind,
              file.getFileName().c_str(), Win32Platform::lastErrorText(file.lastError()).c_str());
  VTRACE(1, "%s", text.c_str());
  throw OdbExceptionBase(text.c_str());
}
}  // namespace

void OdbStorageImp::openMapDataFile() {
  if (!fBaseFile->open()) refuseMapFile(fDataPath, *fBaseFile, "data file");
  storageHeader = static_cast<OdbStorageHeader*>(fBaseFile->getBase());
}

void OdbStorageImp::openIdMaps() {
  if (fIdManager->open()) return;
  // The map that failed (a slave has two): a damaged one first.
  MapFile* global = fIdManager->getGlobalMap();
  MapFile* local = fSlave ? fIdManager->getLocalMap() : nullptr;
  MapFile* failed = global;
  if (local && (local->badRecordedSize() || (!global->badRecordedSize() && local->lastError()))) failed = local;
  refuseMapFile(fDataPath, *failed, "id map");
}

void OdbStorageImp::openAttachPageLog() {
  fPageLog->attach(OdbPageLog::kDataFile, fBaseFile.get());
#ifndef VEXIL_SERVER_BUILD
  // Pages written by one commit stay writable for the next one, which
  // often writes them again: no fault, no protection change. The server
  // build keeps pages only through its shared writes, which take the
  // images from the bytes they copy: after a flush another thread's write
  // to such a page could slip in before the new image is taken.
  fBaseFile->setKeepPages(OdbPageLog::kDefaultBatchPages);
#else
  // A shared write keeps the pages it copied writable for the next one,
  // with the copied bytes as their images: a page written by many commits
  // in a row costs neither a fault nor a protection change.
  fPageLog->setGroupKeepPages(kServerKeptPages);
#endif
  if (MapFile* local = fIdManager->getLocalMap()) fPageLog->attach(OdbPageLog::kLocalIdMap, local);
  fPageLog->attach(OdbPageLog::kGlobalIdMap, fIdManager->getGlobalMap());
}

bool OdbStorageImp::openCreateOrCheckHeader() {
  if (fBaseFile->getSize() < ODB_STORAGE_HEADER_RESERVE_SIZE) {
    VTRACE(1, "Empty database file open");
    fIsNew = true;
    if (!fHeap->createHeader(fSlave)) throw OdbExceptionBase("Internal Error. Can't create storage");
    if (!fIdManager->create()) throw OdbExceptionBase("Internal Error. Can't create id map.");
    storageHeader = fHeap->header();
    return true;
  }
  fIsNew = false;
  fHeap->attach();
  const OdbStorageHeader* h = fHeap->header();
  static const char kSignature[] = "\x12\x34ODB_SIGNATURE";
  const bool ours = std::memcmp(h->Signature, kSignature, sizeof kSignature) == 0;
  if (ours && h->formatVersion < kOdbFormatVersion) {
    String::String text;
    text.format(0,
                "The storage %s has data format version %d. It was written by the 32-bit program; this program "
                "reads format version %d only.",
                fDataPath.c_str(), int(h->formatVersion), int(kOdbFormatVersion));
    VTRACE(1, "Old Database Format Version: %d. Can't upgrade.", int(h->formatVersion));
    throw OdbFormatUpgradeError(text.c_str());
  }
  if (ours && h->formatVersion > kOdbFormatVersion) {
    // No program writes a later version: the header is damaged.
    String::String text;
    text.format(0,
                "The data file %s is damaged: its header gives data format version %d, and no program writes a "
                "version after %d. Restore the storage's folder from a backup.",
                fDataPath.c_str(), int(h->formatVersion), int(kOdbFormatVersion));
    VTRACE(1, "%s", text.c_str());
    throw OdbStorageDamagedError(text.c_str());
  }
  const bool heapHeader = fHeap->checkHeader();
  if (!heapHeader || !fIdManager->validate()) {
    std::string files = heapHeader ? "" : fDataPath.c_str();
    if (heapHeader) {
      files = fGlobalIdPath.c_str();
      if (fSlave) files += std::string(" or ") + fLocalIdPath.c_str();
    }
    String::String text;
    text.format(0,
                "Can't open storage %s: the header of %s is not valid. Restore the storage's folder from a backup.",
                fDataPath.c_str(), files.c_str());
    throw OdbStorageDamagedError(text.c_str());
  }
  // Nothing walks the tree of master ids before it proved sound.
  if (const std::string fault = fIdManager->structureFault(); !fault.empty()) {
    String::String text;
    text.format(0, "The id map %s is damaged: %s. Restore the storage's folder from a backup.",
                fGlobalIdPath.c_str(), fault.c_str());
    VTRACE(1, "%s", text.c_str());
    throw OdbStorageDamagedError(text.c_str());
  }
  return true;
}

void OdbStorageImp::openEnterAddressRanges() {
  MapFile* local = fIdManager->getLocalMap();
  MapFile* global = fIdManager->getGlobalMap();
  VTRACE(1, "Base adr:%p sz:%d, LIM adr:%p sz:%d, GIM adr:%p sz:%d", fBaseFile->getBase(),
         int(fBaseFile->getMappedSize()), local ? local->getBase() : nullptr,
         local ? int(local->getMappedSize()) : 0, global->getBase(), int(global->getMappedSize()));
  fRangesEntered = true;
  for (MapFile* file : {fBaseFile.get(), local, global})
    if (file) StorageMap::enter(file->getBase(), file->getMappedSize(), fFacade, storageHeader, fIdManager.get());
}

void OdbStorageImp::removeAddressRanges() {
  if (!fRangesEntered) return;
  StorageMap::remove(storageHeader);
  fRangesEntered = false;
}

void OdbStorageImp::openRelocate() {
  if (storageHeader->baseAddress == Arena::toAddr(storageHeader)) return;
  VTRACE(1, "BaseAddress != storageHeader. Need to adjust referencies (%p->%p)",
         Arena::toPtr(storageHeader->baseAddress), static_cast<void*>(storageHeader));
  fHeap->relocateHeader();
}

void OdbStorageImp::openAttachHeap() {
  fHeap->attach();
  fIdManager->upgrade(this);  // throws OdbIdMapUpgradeError when it cannot
  fBlobManager = std::make_unique<OdbBlobManager>(*this);
  fBlobManager->setIntegrityChecks(fBlobIntegrityChecks);
  fOpening = true;
}

void OdbStorageImp::openMapClasses() {
  fClassTable->mapClasses();
  const bool classChanged = fClassTable->classChanged();
  ODB_REQUIRE(classChanged || !fClassTable->postUpgradePending(), "classChanged");
}

void OdbStorageImp::openCheckApplication() {
  std::uint32_t identity[2];
  programIdentity(identity);
  const bool programChanged = std::memcmp(storageHeader->timeStamp, identity, sizeof identity) != 0;
  const bool classChanged = fClassTable->classChanged();
  if (programChanged || classChanged)
    VTRACE(1, "Changed Application version, need upgrade Object's and corresponding VTP's");
  // Dispatch-table pointers are not data: every open sets them anew.
  const std::uint32_t rewritten = reinstallVirtualTables();
  VTRACE(2, "Reinstalled %u dispatch tables", unsigned(rewritten));
  if (classChanged) {
    fixupObjects();
    ODB_REQUIRE_MSG(fClassTable->fixupClasses(), "fixupClasses()", "Class fixup FAILED!");
  }
  if (programChanged) std::memcpy(storageHeader->timeStamp, identity, sizeof identity);
}

std::uint32_t OdbStorageImp::reinstallVirtualTables() {
  // The pages are read-only and shadowed by the page log; a table pointer
  // is no change of data, so pages are opened for it directly and closed
  // again, without a before-image.
  const std::uint32_t pageSize = fBaseFile->getPageSize();
  char* const base = static_cast<char*>(fBaseFile->getBase());
  std::vector<std::uint32_t> opened;
  std::uint32_t lastOpened = ~0u;
  std::uint32_t count = 0;
  for (BlockHdr* bp = fHeap->firstObject(); bp; bp = fHeap->nextObject(bp)) {
    if (bp->cid < scFirstCid) continue;
    const OdbClassDescriptor* d = fClassTable->descriptorOf(bp->cid);
    if (!d || !d->haveId()) continue;  // unknown classes stay untouched
    char* body = static_cast<char*>(OdbStorageHeap::body(bp));
    alignas(8) unsigned char probe[16] = {};
    std::memcpy(probe, body, 8);
    if (d == &OdbObject::classDescriptor)
      OdbPrototype<OdbObject>::install(probe);
    else
      d->installTable(probe);
    if (std::memcmp(probe, body, 8) == 0) continue;
    const auto page = static_cast<std::uint32_t>((body - base) / pageSize);
    if (page != lastOpened && !fBaseFile->isDirtyPage(page)) {
      bool already = false;
      for (std::uint32_t p : opened) already = already || p == page;
      if (!already) {
        ODB_REQUIRE(::mprotect(base + std::uint64_t(page) * pageSize, pageSize, PROT_READ | PROT_WRITE) == 0,
                    "mprotect(page, RW)");
        opened.push_back(page);
      }
    }
    lastOpened = page;
    std::memcpy(body, probe, 8);
    ++count;
  }
  for (std::uint32_t page : opened)
    ODB_REQUIRE(::mprotect(base + std::uint64_t(page) * pageSize, pageSize, PROT_READ) == 0, "mprotect(page, R)");
  return count;
}

void OdbStorageImp::fixupObjects() {
  OdbUpgrade::buildPlans(*fClassTable);
  OdbUpgrade::fixupObjects(*this);
}

namespace {
struct BuildIdSearch {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  bool found = false;
};

void mixBytes(std::uint64_t& h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
}

int findBuildId(dl_phdr_info* info, std::size_t, void* user) {
  auto* search = static_cast<BuildIdSearch*>(user);
  // The first entry is the program itself.
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_NOTE) continue;
    const char* p = reinterpret_cast<const char*>(info->dlpi_addr + ph.p_vaddr);
    const char* end = p + ph.p_memsz;
    while (p + sizeof(ElfW(Nhdr)) <= end) {
      const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(p);
      const char* desc = p + sizeof(ElfW(Nhdr)) + ((note->n_namesz + 3) & ~3u);
      if (note->n_type == NT_GNU_BUILD_ID && desc + note->n_descsz <= end) {
        mixBytes(search->hash, desc, note->n_descsz);
        search->found = true;
        return 1;
      }
      p = desc + ((note->n_descsz + 3) & ~3u);
    }
  }
  return 1;
}
}  // namespace

void OdbStorageImp::programIdentity(std::uint32_t identity[2]) {
  static const std::uint64_t value = [] {
    BuildIdSearch search;
    dl_iterate_phdr(&findBuildId, &search);
    if (!search.found) VTRACE(1, "Can't get exe timestamp!!!");
    // Where the dispatch tables lie in this run: a position-independent
    // program gets other addresses at every start.
    const void* vptr = OdbPrototype<OdbObject>::vptr();
    mixBytes(search.hash, &vptr, sizeof vptr);
    return search.hash;
  }();
  identity[0] = static_cast<std::uint32_t>(value);
  identity[1] = static_cast<std::uint32_t>(value >> 32);
}

bool OdbStorageImp::openUpgradeBlobScheme() {
  if (!fBlobUpgradePending) return true;
  // The conversion moves every blob file: a blob log of a transaction that
  // did not commit could no longer be replayed.
  const String::String log = fBlobFolder + "LOG/BLOB.LOG";
  const int fd = BlobFiles::openFile(log.c_str(), O_RDONLY);
  const bool pendingLog = fd >= 0 && BlobFiles::fileSize(fd) > 0;
  BlobFiles::closeFile(fd);
  if (storageHeader->blobLogFlag != 0 && pendingLog) {
    static const char kChanged[] = "Application changed! Can't recover database!";
    VTRACE(1, "%s", kChanged);
    // A handler that answers non-zero takes the refusal as a failed open.
    if (raiseError(ODB_ERR_APPLICATION_CHANGED, kChanged)) return false;
    throw OdbFormatUpgradeError(kChanged);
  }
  OdbOldBlobMap oldMap;
  oldMap.width = fOldBlobWidth;
  oldMap.counts = fOldBlobCounts.data();
  if (fBlobManager->upgradeBlobScheme(oldMap) != 0) {
    static const char kFailed[] = "Can't upgrade storage format.";
    VTRACE(1, "%s", kFailed);
    throw OdbFormatUpgradeError(kFailed);
  }
  return true;
}

void OdbStorageImp::openRecoverBlobLog() {
#ifdef VEXIL_SERVER_BUILD
  restorePendingImages();
#endif
  OdbThreadTransaction::recoverBlobLog(*this);
}

bool OdbStorageImp::backupInProgress() const { return fBackup->inProgress(); }

bool OdbStorageImp::refusesCommits() const { return fPageLog && fPageLog->isStorageBroken(); }

void OdbStorageImp::noteWriteFailure(int error) noexcept {
  int none = 0;
  if (error) fWriteFailure.compare_exchange_strong(none, error);
}

int OdbStorageImp::writeFailure() const noexcept {
  if (const int error = fWriteFailure.load()) return error;
  return fPageLog ? fPageLog->writeFailure() : 0;
}

void OdbStorageImp::setBlobIntegrityChecks(bool on) {
  fBlobIntegrityChecks = on;
  if (fBlobManager) fBlobManager->setIntegrityChecks(on);
}

void OdbStorageImp::setPendingBlobSchemeUpgrade(const OdbOldBlobMap& oldMap) {
  fOldBlobWidth = oldMap.width;
  const std::size_t n = std::size_t(oldMap.width) * oldMap.width;
  fOldBlobCounts.assign(oldMap.counts, oldMap.counts + n);
  fBlobUpgradePending = true;
}

void OdbStorageImp::openAddNewClasses() { fClassTable->addNewClasses(); }

bool OdbStorageImp::openLogin() { return login(); }

void OdbStorageImp::openCheckIntegrity() {
  OdbStorageChecker checker(*this);
  if (checker.full(false)) return;
  logout();
  // The refusal says which files and the way out.
  std::string found;
  for (const std::string& finding : checker.findings()) found += (found.empty() ? "" : "; ") + finding;
  String::String text;
  text.format(0,
              "The storage %s failed its integrity check at the open: %s. Restore the storage's folder from a "
              "backup.",
              fDataPath.c_str(), found.c_str());
  VTRACE(1, "%s", text.c_str());
  throw OdbStorageDamagedError(text.c_str());
}

void OdbStorageImp::openSystemRoot() {
  fFinishingOpen = true;
  if (systemRoot()) return;
  void* former = storageHeader->systemRoot.get();
  const std::uint32_t formerId = former ? odbIdOf(former) : 0;
  auto* root = new (fFacade) OdbSysDatabaseRoot;
  root->setApplicationRootId(formerId);
  storageHeader->systemRoot.set(root);
  VTRACE(1, "Created OdbSysDatabaseRoot id=%X, current default root is %X", unsigned(root->fid), unsigned(formerId));
}

void OdbStorageImp::openFirstCommit() {
  if (fIsNew || !fClassTable->postUpgradePending()) {
    if (fCreating) ODB_CREATION_CRASH_POINT(kBeforeFirstCommit);
    commitPages();
    return;
  }
  beginTransaction();
  OdbUpgrade::postUpgradePass(*this);
  commit();
}

void OdbStorageImp::openFinishCreation() {
  if (!fCreating) return;
  ODB_CREATION_CRASH_POINT(kBeforeTagRemoved);
  // The files and their names must be durable before the tag stops
  // marking them as unfinished: a checkpoint syncs what the first commit
  // wrote. A tag left behind would make the next open wipe data committed
  // after this open.
  bool ok = fPageLog->checkpoint() && BlobFiles::syncFolder(fFolder);
  ok = ok && ::unlink(fCreationTag.c_str()) == 0 && BlobFiles::syncFolder(fLogFolder);
  if (!ok) {
    String::String text;
    text.format(0, "Can't complete the creation of storage %s: %s", fDataPath.c_str(),
                Win32Platform::lastErrorText(errno).c_str());
    VTRACE(1, "%s", text.c_str());
    throw OdbExceptionBase(text.c_str());
  }
  fCreating = false;
  VTRACE(1, "Created storage %s", fDataPath.c_str());
  ODB_CREATION_CRASH_POINT(kAfterTagRemoved);
}

void OdbStorageImp::openDeleteLeftovers() {
  FileUtil::deleteDirectoryContents(fLogFolder + "*.LGN", true, false);
  // The blob-log folder is emptied, not removed: a folder created again
  // would have to be made durable before every first blob change.
  const String::String blobLogFolder = fBlobFolder + "LOG/";
  FileUtil::deleteDirectoryContents(blobLogFolder + "*.*", true, false);
  if (BlobFiles::isFolder(blobLogFolder)) BlobFiles::syncFolder(blobLogFolder);
  FileUtil::deleteDirectoryContents(fBackupTempFolder + "*.*", true, true);
  FileUtil::deleteDirectoryContents(fFolder + "OLDBLOBS/*.*", true, true);
}

void OdbStorageImp::cleanupFailedOpen() {
  VTRACE(1, "OSI: Close on Open Falure begin...");
  if (storageHeader) {
    if (fLoggedIn && odbThreadContext()) {
      VTRACE(1, "OSI: Context is open.");
      try {
        makeCurrent();
        VTRACE(1, "OSI: Closing context...");
        OdbContextManager::instance().logout(this);
      } catch (...) {
        VTRACE(1, "OSI: Closing context failed.");
      }
      fLoggedIn = false;
    }
    VTRACE(1, "OSI: Deleting blob manager ...");
    fBlobManager.reset();
    VTRACE(1, "OSI: Unmark storage addresses ...");
    removeAddressRanges();
    storageHeader = nullptr;
  }
  fClassTable->clear();
  fFinishingOpen = false;
  fOpening = false;
  VTRACE(1, "OSI: Closing all files ...");
  closeFiles();
  unlockFolder();
  VTRACE(1, "OSI: Close on Open Falure finish.");
}

void OdbStorageImp::closeFiles() {
  // Unflushed private pages are dropped with their mappings; the page log
  // keeps what recovery needs.
  if (fPageLog)
    for (auto id : {OdbPageLog::kDataFile, OdbPageLog::kLocalIdMap, OdbPageLog::kGlobalIdMap})
      fPageLog->attach(id, nullptr);
  bool ok = true;
  if (fIdManager) ok = fIdManager->close() && ok;
  if (fBaseFile) ok = fBaseFile->close() && ok;
  if (fPageLog) fPageLog->closeLog();
  if (!ok) VTRACE(1, "Closing the storage files failed");
}

// ---- close ----

int OdbStorageImp::close() {
  VTRACE(1, "Close Database Begin...");
  if (!storageHeader) {
    VTRACE(1, "Database already closed...");
    return 0;
  }
  bool ok = false;
  try {
#ifdef VEXIL_SERVER_BUILD
    // Every level the closing thread left open is undone.
    logout();
    ok = true;
#else
    if (rollback()) {
      logout();
      ok = true;
    }
#endif
  } catch (...) {
    VTRACE(1, "Close Database: rollback failed");
  }
  if (fLoggedIn) {
    // Leave no per-thread state pointing at a closed storage.
    try {
      OdbContextManager::instance().logout(this);
    } catch (...) {
    }
    fLoggedIn = false;
  }
  fBlobManager.reset();
  bool closed = true;
  // The files get their pages synced and the log is emptied: a cleanly
  // closed storage needs no recovery. A broken one keeps its log for the
  // next open.
  if (fPageLog && !fPageLog->isStorageBroken() && !fPageLog->checkpoint()) {
    VTRACE(1, "Close Database: checkpoint failed: %s", Win32Platform::lastErrorText(errno).c_str());
    closed = false;
  }
  if (fPageLog)
    for (auto id : {OdbPageLog::kDataFile, OdbPageLog::kLocalIdMap, OdbPageLog::kGlobalIdMap})
      fPageLog->attach(id, nullptr);
  closed = fIdManager->close() && closed;
  closed = fBaseFile->close() && closed;
  fPageLog->closeLog();
  removeAddressRanges();
  storageHeader = nullptr;
  fClassTable->clear();
  fOpening = false;
  fFinishingOpen = false;
  unlockFolder();
  if (!ok || !closed) return 0;
  VTRACE(1, "Close Database Success");
  return 1;
}

// Transactions, login and logout: _OdbTransaction.cpp. Integrity checks:
// _OdbCheck.cpp. Object conversion: _OdbUpgrade.cpp.

}  // namespace Vexil::Odb
