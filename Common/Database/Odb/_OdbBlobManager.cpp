/*
 * Keeps a map that gives each blob file a cell holding either its size or a link to the next free
 * cell, and keeps the files in step with it. Cells are grouped into surfaces: surface d holds the
 * ids whose largest coordinate is d, at indexes d^3 up to (d+1)^3 - 1, so the map can grow by a
 * surface without renumbering older cells. Allocation takes a cell from the lowest surface with a
 * free one, logs the creation in the thread's transaction and then makes the file. Freeing pushes
 * the cell back and deletes the file, and the integrity check compares chains, counts and files.
 */
#include "_OdbBlobManager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "Platform/_platform.h"
#include "_OdbBackup.h"
#include "_OdbBlobLog.h"
#include "_OdbCriticalSection.h"
#include "_OdbEvents.h"
#include "_OdbRequire.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_debug.h"
#include "_OdbStorage.h"

VEXIL_TRACE_GROUP()

// The server build takes the storage's section in each entry point.
#define ODB_BLOB_ENTRY() ODB_CSO_BLOCK(fStorage.facade()->lock())

namespace Vexil::Odb {

using Platforms::Win32Platform;

namespace {

constexpr char kCorrupted[] = "Blob Control Block information corrupted.";
constexpr char kCoordText[] =
    "id.dir1<blobCB->blobArray.width() && id.dir2<blobCB->blobArray.width() && id.file<blobCB->blobArray.width()";

// 0^3 .. 256^3, for index2id's search.
struct CubeTable {
  // The 257th entry is 256^3 = 16777216, one more than the largest index that three byte
  // coordinates can give (16777215), so the search finds an upper bound for every valid index.
  std::uint32_t v[257];
  constexpr CubeTable() : v() {
    for (std::uint32_t i = 0; i <= 256; ++i) v[i] = i * i * i;
  }
};
constexpr CubeTable kCubes;

// Brackets a blob operation while a backup runs.
class BackupBracket {
public:
  // Whether a backup runs is read once and kept, so leave() is called exactly when enter() was,
  // even if a backup starts or ends during the operation.
  explicit BackupBracket(OdbBackup& backup) : fBackup(backup), fOn(backup.inProgress()) {
    if (fOn) fBackup.enter();
  }
  ~BackupBracket() {
    if (fOn) fBackup.leave();
  }
  // A copy would call leave() a second time for a single enter().
  BackupBracket(const BackupBracket&) = delete;
  BackupBracket& operator=(const BackupBracket&) = delete;

private:
  OdbBackup& fBackup;
  bool fOn;
};

// Reads the size from the heap block header that lies directly before the body, so the pointer
// must be the start of a block's body and not null.
std::uint32_t blockSizeOf(const void* body) {
  return reinterpret_cast<const BlockHdr*>(static_cast<const char*>(body) - sizeof(BlockHdr))->size;
}

// Returns the parent with its trailing slash: "a/b/" gives "a/" and "/a" gives "/". A relative
// name of one part gives an empty string, which syncFolder takes as the current folder.
std::string parentOf(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  const std::size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
}

}  // namespace

// ---- file helpers ----

int BlobFiles::openFile(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, 0600);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Accepts the negative result of a failed open, so callers can close without testing first.
void BlobFiles::closeFile(int fd) {
  if (fd >= 0) ::close(fd);
}

#ifdef ODB_TEST_HOOKS
namespace {
std::atomic<void (*)(const char*)> gSyncObserver{nullptr};
}

void BlobFiles::setSyncObserver(void (*observer)(const char* folder)) noexcept { gSyncObserver.store(observer); }
#endif

// Syncing a folder makes the entries in it durable, that is the creation or removal of a file;
// syncing the file alone does not promise that on Linux.
bool BlobFiles::syncFolder(const String::String& folder) {
  const char* path = folder.isEmpty() ? "." : folder.c_str();
  const int fd = openFile(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
#ifdef ODB_TEST_HOOKS
  // The observer runs whatever the sync returned, but not when the folder could not be opened.
  if (auto* observer = gSyncObserver.load()) observer(path);
#endif
  return ok;
}

std::int64_t BlobFiles::fileSize(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}

// Uses lstat, so a symbolic link counts as existing even when its target is gone; isFolder follows
// links instead.
bool BlobFiles::exists(const String::String& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool BlobFiles::isFolder(const String::String& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool BlobFiles::makeFolders(const String::String& folder) {
  std::string path(folder.c_str());
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || isFolder(String::String(path))) return true;
  // The parent first, so every new folder's parent can be synced.
  const std::string parent = parentOf(path);
  if (!parent.empty() && !makeFolders(String::String(parent))) return false;
  // Another thread or process may create the folder between the test above and this call, so
  // EEXIST is accepted as long as the name is a folder.
  if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && isFolder(String::String(path)))) return false;
  syncFolder(String::String(parent));
  return true;
}

// ---- construction and the map's views ----

OdbBlobManager::OdbBlobManager(OdbStorageImp& storage) : fStorage(storage) {}

// The views go through the header on each call instead of keeping pointers, because growWidth may
// move both map blocks.
BlobControlBlockImage& OdbBlobManager::cb() const { return fStorage.header()->blobControlBlock; }
std::uint32_t* OdbBlobManager::array() const { return static_cast<std::uint32_t*>(cb().blobArray.get()); }
OdbBlobManager::SurfaceInfo* OdbBlobManager::surfaces() const {
  return static_cast<SurfaceInfo*>(cb().surfaceChains.get());
}
std::uint16_t OdbBlobManager::width() const { return cb().width; }
std::uint8_t OdbBlobManager::firstFreeSurface() const { return cb().firstFreeSurface; }
// Returns the raw cell: below bcbFreeMask it is the size of a used blob, otherwise bcbFreeMask
// plus the index of the next free cell, with 0 added at the end of the chain.
std::uint32_t OdbBlobManager::entry(std::uint32_t index) const {
  ODB_REQUIRE(index < cube(width()), "index<icube(blobArray.width())");
  return array()[index];
}
OdbBlobManager::SurfaceInfo OdbBlobManager::surface(std::uint32_t s) const {
  ODB_REQUIRE(s < width(), "surface<blobArray.width()");
  return surfaces()[s];
}

// ---- cell numbering ----

std::uint32_t OdbBlobManager::id2index(OdbBlobId id) {
  const std::uint32_t d1 = id.dir1, d2 = id.dir2, f = id.file;
  const std::uint32_t d = std::max({d1, d2, f});
  const std::uint32_t base = d * d * d;
  if (d1 == d) return base + f * (d + 1) + d2;
  if (d2 == d) return base + (d + 1) * (d + 1) + d1 * (d + 1) + f;
  return base + (d + 1) * (d + 1) + d * (d + 1) + d2 * d + d1;
}

OdbBlobId OdbBlobManager::index2id(std::uint32_t i) {
  // The largest d with d^3 <= i.
  const std::uint32_t* end = kCubes.v + 257;
  // upper_bound finds the first cube above i, and the entry before it is d. For i = 20 that cube
  // is 27, so d is 2 and r is 12; taking off the 9 cells of the first run leaves 3, which gives
  // dir2 2, dir1 3/3 = 1 and file 0.
  const std::uint32_t d = static_cast<std::uint32_t>(std::upper_bound(kCubes.v, end, i) - kCubes.v) - 1;
  std::uint32_t r = i - kCubes.v[d];
  OdbBlobId id;
  if (r < (d + 1) * (d + 1)) {
    id.dir1 = std::uint8_t(d);
    id.file = std::uint8_t(r / (d + 1));
    id.dir2 = std::uint8_t(r % (d + 1));
    return id;
  }
  r -= (d + 1) * (d + 1);
  if (r < d * (d + 1)) {
    id.dir2 = std::uint8_t(d);
    id.dir1 = std::uint8_t(r / (d + 1));
    id.file = std::uint8_t(r % (d + 1));
    return id;
  }
  r -= d * (d + 1);
  // This run is reached only with d of at least 1, since surface 0 has a single cell and the first
  // run covers it; the divisions by d therefore never see 0.
  id.file = std::uint8_t(d);
  id.dir2 = std::uint8_t(r / d);
  id.dir1 = std::uint8_t(r % d);
  return id;
}

// ---- paths ----

void OdbBlobManager::letters(std::uint8_t value, char out[2]) {
  out[0] = char('A' + (value >> 4));
  out[1] = char('A' + (value & 15));
}

String::String OdbBlobManager::relativeBlobPath(OdbBlobId id) {
  char text[9];
  letters(id.dir1, text);
  text[2] = '/';
  letters(id.dir2, text + 3);
  text[5] = '/';
  letters(id.file, text + 6);
  text[8] = 0;
  return String::String(text);
}

String::String OdbBlobManager::blobFileName(OdbBlobId id) const {
  return fStorage.blobFolder() + relativeBlobPath(id);
}

String::String OdbBlobManager::blobDirName(std::uint8_t dir1, std::uint8_t dir2) const {
  char text[6];
  letters(dir1, text);
  text[2] = '/';
  letters(dir2, text + 3);
  text[5] = 0;
  return fStorage.blobFolder() + text;
}

// ---- sizes ----

void OdbBlobManager::requireUsed(OdbBlobId id, const char* usedText) const {
  ODB_REQUIRE(id.allocated(), "id.allocated()");
  const std::uint32_t w = width();
  // The coordinates are tested before the map is read: with each of them below the width the index
  // is below width^3. An empty map has width 0, so every id fails here.
  ODB_REQUIRE(id.dir1 < w && id.dir2 < w && id.file < w, kCoordText);
  ODB_REQUIRE(array()[id2index(id)] < bcbFreeMask, usedText);
}

std::uint32_t OdbBlobManager::getBlobSize(OdbBlobId id) const {
  ODB_BLOB_ENTRY();
  requireUsed(id, "blobCB->blobArray[index].size<BlobControlBlock::bcbFreeMask");
  return array()[id2index(id)];
}

void OdbBlobManager::setBlobSize(OdbBlobId id, std::uint32_t newSize) {
  ODB_BLOB_ENTRY();
  // A size of bcbFreeMask or more would make the used cell read as a free one with a link.
  ODB_REQUIRE(newSize < bcbFreeMask, "newSize<0x80000000");
  VTRACE(2, "BLB: setBlobSize(OdbBlobId id=%X,newSize=%d)", unsigned(id.toUInt()), int(newSize));
  requireUsed(id, "blobCB->blobArray[index].size<BlobControlBlock::bcbFreeMask");
  // Only the map changes here; the length of the blob's file is not touched, and the integrity
  // check reports the two when they differ.
  array()[id2index(id)] = newSize;
}

// ---- growth and allocation ----

void OdbBlobManager::freeMapBlock(void* body) {
  if (body) fStorage.heap().freeHeapBlock(body);
}

// Adds one surface and chains its new cells as free. The first growth goes straight to width 2,
// because surface 0 has only cell 0, and index 0 has to stay unused as the mark for the end of a
// chain and for no free cell.
void OdbBlobManager::growWidth() {
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::growWidth()");
  BlobControlBlockImage& c = cb();
  // The array, the width and the surface table must be either all absent or all present; a mixture
  // means a damaged header.
  const bool none = !c.blobArray && c.width == 0 && !c.surfaceChains;
  const bool all = c.blobArray && c.width != 0 && c.surfaceChains;
  ODB_REQUIRE_MSG(none || all, "blobCB->blobArray.vectorStorageRef()==0 ...", kCorrupted);
  if (all) {
    ODB_REQUIRE_MSG(blockSizeOf(c.surfaceChains.get()) == c.width * sizeof(SurfaceInfo),
                    "surfaceChains size==width", kCorrupted);
    ODB_REQUIRE_MSG(c.width != 1, "blobCB->blobArray.width()!=1",
                    "Blob Control Block information corrupted.Can't use width==1");
  }
  if (c.width >= kMaxWidth) {
    static const char kLimit[] = "Can't allocate more blobs. Limit exceed.";
    VTRACE(1, "%s", kLimit);
    fStorage.raiseError(ODB_ERR_BLOB, kLimit);
    throw OdbExceptionBase(kLimit);
  }
  // With width 0, s is 1, f is 1 and n is 8, so the first growth adds cells 1 to 7; the next has s
  // = 2 and adds cells 8 to 26.
  const std::uint32_t s = c.width ? c.width : 1;
  const std::uint32_t f = cube(s);
  const std::uint32_t n = cube(s + 1);
  OdbStorageHeap& heap = fStorage.heap();
  BlockHdr* arrayBlock = c.blobArray ? reinterpret_cast<BlockHdr*>(static_cast<char*>(c.blobArray.get()) - 8) : nullptr;
  BlockHdr* surfaceBlock =
      c.surfaceChains ? reinterpret_cast<BlockHdr*>(static_cast<char*>(c.surfaceChains.get()) - 8) : nullptr;
  try {
    arrayBlock = heap.reallocateBlock(arrayBlock, n * 4);
    arrayBlock->cid = scBlobMapCid;
    // The body address is stored again after the reallocation since the block may have moved;
    // pointers taken from array() or surfaces() before this call must not be used after it.
    c.blobArray.set(OdbStorageHeap::body(arrayBlock));
    c.width = std::uint16_t(s + 1);
    surfaceBlock = heap.reallocateBlock(surfaceBlock, (s + 1) * sizeof(SurfaceInfo));
    surfaceBlock->cid = scBlobMapCid;
    c.surfaceChains.set(OdbStorageHeap::body(surfaceBlock));
  } catch (const OdbExceptionBase&) {
    ODB_REQUIRE_MSG(false, "blobArray.resize()", "Can't allocate Blob Map");
  }
  VTRACE(2, "BLB: grow blob map width to %d", int(s + 1));
  surfaces()[s] = SurfaceInfo{0, f};
  std::uint32_t* a = array();
  // Each new cell links to the one after it and the last carries bcbFreeMask alone, the end mark.
  // In the first growth cell 1 links to 2, cell 6 to 7, and cell 7 ends the chain.
  for (std::uint32_t i = f; i + 1 < n; ++i) a[i] = bcbFreeMask + (i + 1);
  a[n - 1] = bcbFreeMask;
  // A surface that is already recorded stays, as it is lower than the new one and must be used up
  // first.
  if (c.firstFreeSurface == 0) c.firstFreeSurface = std::uint8_t(s);
}

// Takes the first free cell of the lowest surface that has one and returns its id with size 0 and
// an empty file. The caller's thread needs a thread context, since the creation belongs to its
// transaction.
OdbBlobId OdbBlobManager::allocBlobId() {
  ODB_BLOB_ENTRY();
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::allocBlobId()");
  BackupBracket bracket(fStorage.backup());
  // Growth comes before the pointers to the map are taken below, because it may move both blocks.
  if (cb().firstFreeSurface == 0) growWidth();
  BlobControlBlockImage& c = cb();
  const std::uint32_t s = c.firstFreeSurface;
  SurfaceInfo* sf = surfaces();
  const std::uint32_t index = sf[s].firstFree;
  std::uint32_t* a = array();
  ODB_REQUIRE(index && a[index] >= bcbFreeMask, "index && blobCB->blobArray[index].size>=BlobControlBlock::bcbFreeMask");
  const OdbBlobId id = index2id(index);
  OdbThreadTransaction& transaction = OdbThreadTransaction::current();
  // The log is opened before the map changes, so if opening it throws, the cell is still free and
  // the counts are still right.
  transaction.openBlobLog(fStorage);

  ++sf[s].usedBlobsCount;
  // The cell was the last of its chain, so the surface is now full. Lower surfaces have no free
  // cell, so only higher ones are searched; when none is found, 0 is stored and the next
  // allocation grows the map. With width 2, the seventh blob leads to this.
  if (a[index] == bcbFreeMask) {
    sf[s].firstFree = 0;
    std::uint32_t next = 0;
    for (std::uint32_t t = s + 1; t < c.width; ++t)
      if (sf[t].firstFree) {
        next = t;
        break;
      }
    c.firstFreeSurface = std::uint8_t(next);
  } else {
    sf[s].firstFree = a[index] - bcbFreeMask;
  }
  a[index] = 0;
  if (fStorage.backup().inProgress()) fStorage.backup().markBlobSaved(id, c.width);
  // The creation record has to be on disk before the file exists. In the other order a crash in
  // between would leave a file that no log record names, and recovery could not remove it.
  transaction.blobCreated(fStorage, id);
  precreateBlob(id);
  VTRACE(2, "BLB: allocate new blob id = %X", unsigned(id.toUInt()));
  return id;
}

// Pushes the cell onto the front of its surface's chain, so it is the next one that surface hands
// out. With firstFree 3, freeing cell 5 stores bcbFreeMask + 3 in it and makes firstFree 5; with
// an empty chain the cell gets the end mark. It does not take the storage's section or test that
// the cell is used, so the caller must see to both.
void OdbBlobManager::undoAllocateBlobId(OdbBlobId id) {
  VTRACE(2, "undoAllocateBlobId(id=%06X)", unsigned(id.toUInt()));
  const std::uint32_t index = id2index(id);
  const std::uint32_t s = std::max({id.dir1, id.dir2, id.file});
  SurfaceInfo* sf = surfaces();
  ODB_REQUIRE(sf[s].usedBlobsCount, "blobCB->surfaceChains[surface].usedBlobsCount");
  --sf[s].usedBlobsCount;
  array()[index] = bcbFreeMask + sf[s].firstFree;
  sf[s].firstFree = index;
  BlobControlBlockImage& c = cb();
  // 0 stands for no free surface, not for a low one, so it needs its own test; otherwise the
  // smaller number wins and the field stays the lowest surface with a free cell.
  if (s < c.firstFreeSurface || c.firstFreeSurface == 0) c.firstFreeSurface = std::uint8_t(s);
}

void OdbBlobManager::freeBlobId(OdbBlobId id) {
  ODB_BLOB_ENTRY();
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::freeBlobId(OdbBlobId id=%X)", unsigned(id.toUInt()));
  BackupBracket bracket(fStorage.backup());
  // Refuses a cell that is already free: linking it in twice would make the chain circular and
  // lower the used count too far.
  requireUsed(id, "blobCB->blobArray[id2index(id)].size<BlobControlBlock::bcbFreeMask");
  undoAllocateBlobId(id);
  // A failed delete is not reported: the full check names the file.
  if (::unlink(blobFileName(id).c_str()) == 0) BlobFiles::syncFolder(blobDirName(id.dir1, id.dir2));
  VTRACE(2, "BLB: free blob id = %X", unsigned(id.toUInt()));
}

// Has to be called before the bytes in the range change, because the transaction saves what the
// file holds at that moment.
void OdbBlobManager::modifyBlob(OdbBlobId id, std::uint32_t pos, std::uint32_t size) {
  ODB_BLOB_ENTRY();
  VTRACE(2, "BLB: modifyBlob(blob=%06X pos=%d size=%d)", unsigned(id.toUInt()), int(pos), int(size));
  OdbThreadTransaction::current().modifyBlob(fStorage, id, pos, size);
}

// Neither the cell nor the file is freed here. The transaction remembers the blob and frees it at
// the commit, so the id cannot be handed out again while a rollback may still need it.
void OdbBlobManager::deleteBlob(OdbBlobId id) {
  ODB_BLOB_ENTRY();
  VTRACE(2, "BLB: deleteBlob(blob=%X)", unsigned(id.toUInt()));
  OdbThreadTransaction::current().deleteBlob(fStorage, id);
}

// ---- files ----

void OdbBlobManager::precreateBlob(OdbBlobId id) {
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::precreateBlob(OdbBlobId id=%X)", unsigned(id.toUInt()));
  const String::String name = blobFileName(id);
  const String::String folder = blobDirName(id.dir1, id.dir2);
  bool ok = BlobFiles::makeFolders(folder);
  if (ok) {
    // O_TRUNC empties a file left over from an earlier blob with this id, for example after a
    // delete that failed in freeBlobId, so that its length matches the size 0 in the map.
    const int fd = BlobFiles::openFile(name.c_str(), O_RDWR | O_CREAT | O_TRUNC);
    ok = fd >= 0;
    BlobFiles::closeFile(fd);
    if (ok) BlobFiles::syncFolder(folder);
  }
  if (ok) return;
  // errno is copied before the calls that follow can overwrite it.
  const int error = errno;
  fStorage.noteWriteFailure(error);
  String::String message;
  message.format(0, "Cannot create blob file %s: %s", name.c_str(), std::strerror(error));
  VTRACE(1, "%s", message.c_str());
  // A result of 1 from raiseError ends the call normally although there is no file; any other
  // result throws.
  if (fStorage.raiseError(ODB_ERR_BLOB, message.c_str()) == 1) return;
  throw OdbExceptionBase(message.c_str());
}

// Removes only the file and leaves the map alone. A file that is already missing counts as undone,
// so repeating the call does no harm, while a file that cannot be deleted raises the error and
// throws.
void OdbBlobManager::undoCreateBlobFile(OdbBlobId id) {
  ODB_BLOB_ENTRY();
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::undoCreateBlobFile(OdbBlobId id=%X)", unsigned(id.toUInt()));
  ODB_REQUIRE(id.allocated(), "id.allocated()");
  const String::String name = blobFileName(id);
  VTRACE(2, "BLB: undo create blob file id = %X => %s", unsigned(id.toUInt()), name.c_str());
  if (!BlobFiles::exists(name)) return;
  if (::unlink(name.c_str()) == 0) {
    BlobFiles::syncFolder(blobDirName(id.dir1, id.dir2));
    return;
  }
  static const char kFatal[] = "Could not undo create (delete) blob file. Fatal error.";
  VTRACE(1, "%s", kFatal);
  fStorage.raiseError(ODB_ERR_BLOB, kFatal);
  throw OdbExceptionBase(kFatal);
}

// ---- integrity ----

int OdbBlobManager::checkSurface(std::uint32_t l, bool full, std::uint32_t& used) {
  int errors = 0;
  const std::uint32_t a = cube(l), b = cube(l + 1), n = b - a;
  std::uint32_t* arr = array();
  SurfaceInfo* sf = surfaces();

  // a. The free chain.
  std::uint32_t links = 0;
  std::uint32_t holder = 0;
  for (std::uint32_t index = sf[l].firstFree; index;) {
    // A link may not leave its surface, and testing this first also keeps a damaged link from
    // being used as an array index.
    if (index < a || index >= b) {
      VTRACE(1,
             "CHK: Free blobs chain corrupted. In surface=%d, index=%d point to invalid nextIndex=%d -> must be in "
             "range [%d - %d)",
             int(l), int(holder), int(index), int(a), int(b));
      ++errors;
      break;
    }
    if (arr[index] < bcbFreeMask) {
      const OdbBlobId id = index2id(index);
      VTRACE(1,
             "CHK: Free blobs chain corrupted. In surface=%d, index=%d point to blob (id=%X,index=%d,file=%s) what "
             "marked as used with size=%d.",
             int(l), int(holder), unsigned(id.toUInt()), int(index), blobFileName(id).c_str(), int(arr[index]));
      ++errors;
      break;
    }
    // The surface has n cells, so more than n valid links means that some cell was visited twice;
    // without this limit a circular chain would never end.
    if (++links > n) {
      VTRACE(1, "CHK: Free blobs chain corrupted. In surface=%d, detected free blobs chain circular link.", int(l));
      ++errors;
      break;
    }
    holder = index;
    index = arr[index] - bcbFreeMask;
  }

  // b. Every cell against its file.
  used = 0;
  OdbThreadContext* context = odbThreadContext();
  OdbThreadTransaction* transaction = context ? context->transaction() : nullptr;
  for (std::uint32_t i = a; i < b; ++i) {
    const OdbBlobId id = index2id(i);
    if (arr[i] >= bcbFreeMask) {
      if (full && BlobFiles::exists(blobFileName(id))) {
        VTRACE(1, "CHK: Find unnecessary blob file %s", blobFileName(id).c_str());
        fFindings.push_back(std::string(blobFileName(id).c_str()) + ": a file the blob map does not list");
        ++errors;
      }
      continue;
    }
    ++used;
    // Without `full` only files of blobs that the calling thread's transaction changed are opened,
    // which keeps the check cheap; a thread without a context opens none.
    if (!full && !(transaction && transaction->isBlobModified(fStorage, id))) continue;
    const String::String name = blobFileName(id);
    const int fd = BlobFiles::openFile(name.c_str(), O_RDONLY);
    if (fd < 0) {
      VTRACE(1, "CHK: Cannot open blob %06X => %s", unsigned(id.toUInt()), name.c_str());
      fFindings.push_back(std::string(name.c_str()) + ": missing or unreadable");
      ++errors;
      continue;
    }
    const std::int64_t length = BlobFiles::fileSize(fd);
    BlobFiles::closeFile(fd);
    // A length of -1 from a failed fstat also ends up here and is reported as a mismatch.
    if (length != std::int64_t(arr[i])) {
      VTRACE(1, "CHK: Blob (id=%X) size=%d not corresponding with file size=%d. => file %s", unsigned(id.toUInt()),
             int(arr[i]), int(length), name.c_str());
      fFindings.push_back(std::string(name.c_str()) + ": " + std::to_string(length) + " bytes where the blob map has " +
                          std::to_string(arr[i]));
      ++errors;
    }
  }

  // c.-e. The counts and the first free surface.
  if (used != sf[l].usedBlobsCount) {
    VTRACE(1, "CHK: Used blobs count=%d in surface=%d not equal with actual used blobs count=%d ", int(used), int(l),
           int(sf[l].usedBlobsCount));
    ++errors;
  }
  // The links were counted by walking the chain and the used cells by scanning the surface, so a
  // free cell that dropped out of the chain shows up here. A walk that broke off above can add
  // this error to its own.
  if (n - used != links) {
    VTRACE(1, "CHK: Count=%d in free blobs chain not equal with actual free blobs count=%d in the surface=%d",
           int(links), int(n - used), int(l));
    ++errors;
  }
  const std::uint32_t firstFree = cb().firstFreeSurface;
  // A surface with free cells requires firstFreeSurface to be set and not above it; otherwise
  // allocation would pass over those cells or grow the map too early.
  if (sf[l].firstFree && (l < firstFree || firstFree == 0)) {
    VTRACE(1, "CHK: Incorrect FirstFreeSurface=%d. surf=%d has free blob(s).", int(firstFree), int(l));
    ++errors;
  }
  return errors;
}

// Returns the number of errors. `quiet` drops the progress lines but not the errors, and `full`
// opens the file of every used cell and looks for files of free ones.
int OdbBlobManager::checkBlobsIntegrity(bool quiet, bool full) {
  ODB_BLOB_ENTRY();
  // Cleared even when the checks are switched off, so no findings of an earlier run remain. Only
  // mismatches with files are added to the list; errors in the map itself are traced and counted.
  fFindings.clear();
  if (!fIntegrityChecks) return 0;
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::checkBlobsIntegrity()");
  BackupBracket bracket(fStorage.backup());
  if (!quiet) VTRACE(1, "CHK: BLOBS check integrity ========================");
  int errors = 0;
  BlobControlBlockImage& c = cb();
  const std::uint32_t w = c.width;
  const bool none = !c.blobArray && w == 0 && !c.surfaceChains;
  const bool all = c.blobArray && w != 0 && c.surfaceChains;
  if (!none && !all) {
    VTRACE(1, "CHK: Blob Control Block information corrupted(1).");
    ++errors;
  }
  if (c.blobArray && (w == 1 || !c.surfaceChains || blockSizeOf(c.surfaceChains.get()) != w * sizeof(SurfaceInfo))) {
    VTRACE(1, "CHK: Blob Control Block information corrupted(2).");
    ++errors;
  }
  if (c.blobArray && blockSizeOf(c.blobArray.get()) != std::uint64_t(cube(w)) * 4) {
    VTRACE(1, "CHK: Blob Control Block information corrupted(3).");
    ++errors;
  }
  // Cell 0 and surface 0 must stay all zero: index 0 marks the end of a chain, so a blob stored
  // there could never be linked.
  if (w != 0 && c.blobArray && c.surfaceChains &&
      (surfaces()[0].usedBlobsCount != 0 || surfaces()[0].firstFree != 0 || array()[0] != 0)) {
    VTRACE(1, "CHK: Blob Control Block information corrupted(4).");
    ++errors;
  }
  // With an error in the sizes or pointers the surfaces cannot be read reliably, so the check
  // stops here; an empty map without errors returns 0.
  if (w == 0 || errors) {
    if (!quiet) {
      if (w == 0)
        VTRACE(1, "CHK: No BLOBS at all ... =========================== ");
      else
        VTRACE(1, "CHK: Can't continue blobs check.==================== ");
    }
    return errors;
  }
  std::uint32_t totalUsed = 0;
  for (std::uint32_t l = 1; l < w; ++l) {
    std::uint32_t used = 0;
    errors += checkSurface(l, full, used);
    totalUsed += used;
    if (!quiet)
      VTRACE(1, "CHK: In surface %3d  used blobs count = %d. (max %d)", int(l), int(used), int(cube(l + 1) - cube(l)));
  }
  if (errors || !quiet) {
    // The maximum is width^3 - 1 because cell 0 is never handed out: 7 blobs at width 2, 26 at
    // width 3.
    VTRACE(1, "CHK: Blob map width %d. Total used blobs count %d. Max %d", int(w), int(totalUsed), int(cube(w) - 1));
    VTRACE(1, "CHK: BLOBS check integrity completed ============ ");
    VTRACE(1, "CHK: Found %d errors.", errors);
  }
  return errors;
}

}  // namespace Vexil::Odb
