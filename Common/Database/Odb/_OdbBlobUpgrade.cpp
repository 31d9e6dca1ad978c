// OdbBlobManager's conversion of the format-1 blob scheme.
#include "_OdbBlobUpgrade.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Misc/_fileutil.h"
#include "Platform/_platform.h"
#include "_OdbBlobManager.h"
#include "_OdbRequire.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_debug.h"

// The upgrade traces in the blob manager's group.
namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("_OdbBlobManager.cpp", 0);
}

namespace Vexil::Odb {

using Platforms::Win32Platform;

// ---- the old scheme ----

void OldBlobScheme::folderCoordinates(std::uint32_t i, std::uint32_t& x, std::uint32_t& y) {
  // The 0.5 keeps a root that comes out a hair low from dropping a perfect square into the shell
  // below. For i = 7, sqrt(7.5) is about 2.74, so b = 2 and c = 3.
  const auto b = static_cast<std::uint32_t>(std::sqrt(double(i) + 0.5));
  const std::uint32_t c = i - b * b;
  // Shell b has 2b + 1 folders: the first b + 1 have x = b, the other b have y = b. In shell 2 the
  // folders 4, 5, 6 are (2,0), (2,1), (2,2) and 7, 8 are (0,2), (1,2).
  if (c <= b) {
    x = b;
    y = c;
  } else {
    x = c - b - 1;
    y = b;
  }
}

// The letter pairs sit at offsets 0 and 3 around the slash, so folder (2, 0) gives "AC/AA".
String::String OldBlobScheme::folderName(std::uint32_t x, std::uint32_t y) {
  char text[6];
  OdbBlobManager::letters(std::uint8_t(x), text);
  text[2] = '/';
  OdbBlobManager::letters(std::uint8_t(y), text + 3);
  text[5] = 0;
  return String::String(text);
}

std::uint32_t OldBlobScheme::blobFileNumber(const char* name) {
  if (std::strlen(name) != 2) return 0;
  std::uint32_t digits[2];
  for (int k = 0; k < 2; ++k) {
    const char c = name[k];
    if (c >= 'A' && c <= 'P')
      digits[k] = std::uint32_t(c - 'A');
    else if (c >= 'a' && c <= 'p')
      digits[k] = std::uint32_t(c - 'a');
    else
      return 0;
  }
  // The added 1 keeps 0 free for names that are no blob file: "AA" is 1, "BC" is 16 * 1 + 2 + 1 =
  // 19, "PP" is 256.
  return 16 * digits[0] + digits[1] + 1;
}

namespace {

#ifdef ODB_TEST_HOOKS
// Tested once the swap has been synced and before the new tree is checked, so the next
// upgradeBlobScheme finds an OLDBLOBS folder and has to roll back.
std::atomic<bool> gCrashAfterSwap{false};
#endif

struct FolderEntry {
  std::string name;
  bool regular;  // a plain file (links and devices count as unknown files)
  bool folder;
};

// The names in a folder; false when it cannot be listed. Nothing is
// followed. (A longer name is no blob file name: an unknown file.)
bool listNames(const std::string& folder, std::vector<FolderEntry>& entries) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // When lstat fails, say because the entry went away after readdir, both flags stay false and
    // the callers treat the name as an unknown file.
    const bool known = ::lstat((folder + "/" + name).c_str(), &st) == 0;
    entries.push_back({name, known && S_ISREG(st.st_mode), known && S_ISDIR(st.st_mode)});
  }
  ::closedir(dir);
  return true;
}

bool renameFolder(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

// Copies a file over `to` and makes the copy durable.
bool copyFile(const std::string& from, const std::string& to) {
  const int in = BlobFiles::openFile(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  const int out = BlobFiles::openFile(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC);
  bool ok = out >= 0;
  char buffer[16384];
  while (ok) {
    const ssize_t r = ::read(in, buffer, sizeof buffer);
    if (r < 0 && errno == EINTR) continue;
    // Zero is the end of the file and the one good way out of this loop; a read error leaves ok
    // false.
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    // write may take fewer bytes than offered: of 16384 read it may take 4096, and the next round
    // offers the remaining 12288. A result of 0 counts as a failure, so the loop cannot spin.
    for (ssize_t done = 0; ok && done < r;) {
      const ssize_t w = ::write(out, buffer + done, std::size_t(r - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      if (ok) done += w;
    }
  }
  if (ok) ok = ::fdatasync(out) == 0;
  // Closing may change errno, and moveOldBlob reports the reason of a failed copy after this
  // returns.
  const int error = errno;
  BlobFiles::closeFile(in);
  BlobFiles::closeFile(out);
  errno = error;
  return ok;
}

}  // namespace

#ifdef ODB_TEST_HOOKS
void OdbBlobManager::setCrashAfterSwap(bool on) noexcept { gCrashAfterSwap.store(on); }
#endif

// ---- the steps ----

int OdbBlobManager::checkBlockCount(const OdbOldBlobMap& oldMap) {
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::checkBlockCount()");
  // Compares the count of each of the w * w folders with the files numbered 1 to w in it. Unknown
  // names and numbers above w are errors of their own and stay out of that comparison, so one
  // folder can add several errors. upgradeBlobScheme copies nothing unless the sum is 0.
  const std::uint32_t w = oldMap.width;
  const std::string blobs = fStorage.blobFolder().c_str();
  int errors = 0;
  for (std::uint32_t i = 0; i < w * w; ++i) {
    const std::uint32_t count = oldMap.counts[i];
    if (count > w) VTRACE(1, "CHK: blobMap[%d] value greater than blobMap->width %d", int(i), int(count));
    std::uint32_t x, y;
    OldBlobScheme::folderCoordinates(i, x, y);
    const std::string folder = blobs + OldBlobScheme::folderName(x, y).c_str();
    if (!BlobFiles::isFolder(String::String(folder))) {
      if (count != 0) {
        VTRACE(1, "CHK: Blobs dir = %s not exist, where must be %d blob file(s)", folder.c_str(), int(count));
        ++errors;
      }
      continue;
    }
    std::vector<FolderEntry> entries;
    if (!listNames(folder, entries)) {
      VTRACE(1, "CHK: System ERROR: can't dir blobs dir = %s, %s", folder.c_str(),
             Win32Platform::lastErrorText().c_str());
      ++errors;
      continue;
    }
    std::uint32_t files = 0;
    for (const FolderEntry& e : entries) {
      if (e.folder) continue;
      const std::uint32_t n = e.regular ? OldBlobScheme::blobFileNumber(e.name.c_str()) : 0;
      if (n == 0) {
        VTRACE(1, "CHK: Find unknown file %s in blob directory %s.", e.name.c_str(), folder.c_str());
        ++errors;
      } else if (n > w) {
        VTRACE(1, "CHK: Find unnecessary blob file %s in dir %s. blob map width=%d", e.name.c_str(), folder.c_str(),
               int(w));
        ++errors;
      } else {
        ++files;
      }
    }
    if (files != count) {
      VTRACE(1, "CHK: Blob map counter (%d) does not match blob directory %scontent(total %d files).", int(count),
             (folder + "/").c_str(), int(files));
      ++errors;
    }
  }
  return errors;
}

void OdbBlobManager::allocateBlobMap(std::uint32_t width) {
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::allocateBlobMap(width=%d)", int(width));
  VTRACE(2, "new blob map width=%d", int(width));
  BlobControlBlockImage& c = cb();
  // The references are overwritten below, so a map that already exists would lose its last link
  // from the header.
  ODB_REQUIRE_MSG(!c.blobArray && c.width == 0 && !c.surfaceChains,
                  "blobCB->blobArray.vectorStorageRef()==0 && blobCB->blobArray.width()==0 && "
                  "blobCB->surfaceChains==0",
                  "Blob Control Block information corrupted.");
  const std::uint32_t n = cube(width);
  BlockHdr* block = nullptr;
  try {
    block = fStorage.heap().reallocateBlock(nullptr, n * 4);
  } catch (const OdbExceptionBase&) {
    ODB_REQUIRE_MSG(false, "blobArray.resize()", "Can't allocate Blob Map");
  }
  // checkUsedBlock accepts a block of this class id only while the blob control block refers to
  // it, so the class id and the reference have to be set together.
  block->cid = scBlobMapCid;
  c.blobArray.set(OdbStorageHeap::body(block));
  c.width = std::uint16_t(width);
  std::uint32_t* a = array();
  // Cell 0 is left out because index 0 ends a free chain. Old file numbers begin at 1, so no moved
  // blob lands there.
  for (std::uint32_t i = 1; i < n; ++i) a[i] = bcbFreeMask;
}

// Rebuilds the surface table from the map alone. Free cells must hold exactly bcbFreeMask on
// entry: a cell already linked to a next index would be counted as used. With cells 1 and 3 of
// surface 1 used, the chain becomes 7, 6, 5, 4, 2 and the used count 2.
void OdbBlobManager::recreateFreeChains() {
  VTRACE(1, "BLB: Recreate Blobs Free Chains ");
  BlobControlBlockImage& c = cb();
  const std::uint32_t w = c.width;
  BlockHdr* block = nullptr;
  try {
    block = fStorage.heap().reallocateBlock(nullptr, w * sizeof(SurfaceInfo));
  } catch (const OdbExceptionBase&) {
    ODB_REQUIRE_MSG(false, "surfaceChains", "Can't allocate Blob Map");
  }
  block->cid = scBlobMapCid;
  // The header refers to the new table before the former one is released, so it does not point at
  // a freed block in between.
  void* former = c.surfaceChains.get();
  c.surfaceChains.set(OdbStorageHeap::body(block));
  freeMapBlock(former);
  SurfaceInfo* sf = surfaces();
  std::uint32_t* a = array();
  for (std::uint32_t l = 1; l < w; ++l) {
    SurfaceInfo info{0, 0};
    for (std::uint32_t i = cube(l); i < cube(l + 1); ++i) {
      if (a[i] == bcbFreeMask) {
        a[i] = bcbFreeMask + info.firstFree;
        info.firstFree = i;
      } else {
        ++info.usedBlobsCount;
      }
    }
    sf[l] = info;
    // Surfaces are visited in rising order and the field is set only while it is 0, so the lowest
    // surface with a free cell wins.
    if (c.firstFreeSurface == 0 && info.usedBlobsCount < cube(l + 1) - cube(l)) c.firstFreeSurface = std::uint8_t(l);
  }
}

// Copies rather than moves, so the old tree stays whole until the swap and can be put back. Blob
// (2, 0, 1) goes from BLOBS/AC/AA/AA to BLOBTEMP/AC/AA/AB: the old name holds n - 1, the new one
// n.
void OdbBlobManager::moveOldBlob(OdbBlobId id) {
  const std::string blobs = fStorage.blobFolder().c_str();
  char fileLetters[3];
  letters(std::uint8_t(id.file - 1), fileLetters);
  fileLetters[2] = 0;
  const std::string from = blobs + OldBlobScheme::folderName(id.dir1, id.dir2).c_str() + "/" + fileLetters;
  const std::string temp = std::string(fStorage.storageFolder().c_str()) + "BLOBTEMP/";
  const std::string to = temp + relativeBlobPath(id).c_str();
  const std::string folder = to.substr(0, to.find_last_of('/') + 1);
  if (!BlobFiles::makeFolders(String::String(folder)) || !copyFile(from, to)) {
    VTRACE(1, "CopyFile failed=%s", Win32Platform::lastErrorText().c_str());
    ODB_REQUIRE(false, "CopyFile(oldName, newName, FALSE)");
  }
  BlobFiles::syncFolder(String::String(folder));
  const int fd = BlobFiles::openFile(to.c_str(), O_RDONLY);
  ODB_REQUIRE(fd != -1, "file!=-1");
  const std::int64_t length = BlobFiles::fileSize(fd);
  BlobFiles::closeFile(fd);
  // The top bit of a map entry marks a free cell, so a size has to stay below it. An empty file
  // gives entry 0, which is a used cell.
  ODB_REQUIRE(length >= 0 && length < std::int64_t(bcbFreeMask), "length<0x80000000");
  const std::uint32_t index = id2index(id);
  // Two old names with the same number, such as "AB" and "ab", would claim one cell; the second
  // one fails here.
  ODB_REQUIRE(array()[index] == bcbFreeMask, "blobCB->blobArray[index].size==BlobControlBlock::bcbFreeMask");
  array()[index] = std::uint32_t(length);
}

// Checks the old tree, copies it to BLOBTEMP while filling the map, builds the free chains, swaps
// the folders and checks the result. Failures after the check of the old tree either return an
// error count or end in a failed requirement; the map blocks are not freed here, as they belong to
// the storage's pages.
int OdbBlobManager::upgradeBlobScheme(const OdbOldBlobMap& oldMap) {
  DTRACE_SCOPE();
  DTRACE("OdbBlobManager::upgradeBlobScheme()");
  VTRACE(1, "Blob Manager: Upgrade blobs scheme.");
  const std::string root = fStorage.storageFolder().c_str();
  const std::string blobs = root + "BLOBS";
  const std::string oldBlobs = root + "OLDBLOBS";
  const std::string temp = root + "BLOBTEMP";

  if (BlobFiles::isFolder(String::String(oldBlobs))) {
    // An earlier upgrade got as far as the swap: its new tree goes.
    FileUtil::deleteDirectoryContents(String::String(blobs + "/*.*"), true, true);
    ::rmdir(blobs.c_str());
    if (!renameFolder(oldBlobs, blobs)) {
      VTRACE(1, "BLB: Can't rename %s to %s: %s", oldBlobs.c_str(), blobs.c_str(),
             Win32Platform::lastErrorText().c_str());
      return 1;
    }
    BlobFiles::syncFolder(String::String(root));
    VTRACE(1, "BLB: Found OLDBLOBS directory. Rolling back.");
  }

  int errors = checkBlockCount(oldMap);
  if (errors) {
    VTRACE(1, "Blob Manager: Can't upgrade blob scheme. ");
    return errors;
  }
  const std::uint32_t w = oldMap.width;
  // The new cube needs one more than w, because n runs to w while x and y stop at w - 1. For w = 3
  // the blob (2, 2, 3) needs width 4, and w = 254 just reaches the largest width, 255.
  if (w >= 255) {
    VTRACE(1, "Blob Manager: Too many blobs. Can't upgrade blob scheme. ");
    return 1;
  }
  if (w == 0) {
    VTRACE(1, "Blob Manager: No blobs blobs. Nothing to upgrade.");
    return 0;
  }

  allocateBlobMap(w + 1);
  // Files of an upgrade interrupted before its swap: the tree is built anew.
  FileUtil::deleteDirectoryContents(String::String(temp + "/*.*"), true, true);
  ODB_REQUIRE(BlobFiles::makeFolders(String::String(temp + "/")), "forceDirectories(BLOBTEMP)");

  int moved = 0;
  for (std::uint32_t i = 0; i < w * w; ++i) {
    std::uint32_t x, y;
    OldBlobScheme::folderCoordinates(i, x, y);
    const std::string folder = blobs + "/" + OldBlobScheme::folderName(x, y).c_str();
    if (!BlobFiles::isFolder(String::String(folder))) {
      if (oldMap.counts[i] != 0) {
        VTRACE(1, "CHK: Blobs dir = %s not exist, where must be %d blob file(s)", folder.c_str(),
               int(oldMap.counts[i]));
        ODB_REQUIRE(false, "blobMap->map[i]==0");
      }
      continue;
    }
    std::vector<FolderEntry> entries;
    ODB_REQUIRE(listNames(folder, entries), "fh != ((HANDLE)-1)");
    for (const FolderEntry& e : entries) {
      if (e.folder) continue;
      const std::uint32_t n = e.regular ? OldBlobScheme::blobFileNumber(e.name.c_str()) : 0;
      if (n == 0) {
        VTRACE(1, "CHK: Find unknown file %s in blob directory %s.", e.name.c_str(), folder.c_str());
      } else if (n > w) {
        VTRACE(1, "CHK: Find unnecessary blob file %s in dir %s. blob map width=%d", e.name.c_str(), folder.c_str(),
               int(w));
        ++errors;
      } else {
        moveOldBlob(OdbBlobId{std::uint8_t(x), std::uint8_t(y), std::uint8_t(n)});
        ++moved;
      }
    }
  }
  VTRACE(1, "Blob Manager: Upgraded %d blobs.", moved);
  recreateFreeChains();

  // With no old folder at all there may be no BLOBS either, and the first rename below needs
  // something to rename.
  if (!BlobFiles::isFolder(String::String(blobs))) ::mkdir(blobs.c_str(), 0700);
  // Between the two renames there is no BLOBS, but OLDBLOBS exists, which is what the rollback at
  // the start of this method looks for.
  if (!renameFolder(blobs, oldBlobs) || !renameFolder(temp, blobs)) {
    VTRACE(1, "BLB: Can't swap the blob folders: %s", Win32Platform::lastErrorText().c_str());
    if (!BlobFiles::isFolder(String::String(blobs))) renameFolder(oldBlobs, blobs);
    return errors + 1;
  }
  BlobFiles::syncFolder(String::String(root));
#ifdef ODB_TEST_HOOKS
  if (gCrashAfterSwap.load()) ::_exit(kCrashExitCode);
#endif

  // Runs after the swap because the check looks for the files under BLOBS, and after
  // recreateFreeChains because it covers the surfaces too.
  errors += checkBlobsIntegrity(false, true);
  if (errors) {
    VTRACE(1, "Blob Manager: Blobs schema upgrade failed!");
    // The new tree steps aside first so that the name BLOBS is free for the old one. If this stops
    // halfway, OLDBLOBS is still there and the next run restores it.
    renameFolder(blobs, temp);
    renameFolder(oldBlobs, blobs);
    BlobFiles::syncFolder(String::String(root));
    FileUtil::deleteDirectoryContents(String::String(temp + "/*.*"), true, true);
    return errors;
  }
  // OLDBLOBS stays in place on success; a further call of this method that still finds it would go
  // back to it.
  VTRACE(1, "Blob Manager: Blobs schema upgraded successfully.");
  return 0;
}

}  // namespace Vexil::Odb
