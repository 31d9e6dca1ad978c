// The blob manager of one open storage: where each blob's file lives, the
// blob map of used ids and their sizes, handing out and taking back ids,
// creating and deleting blob files and checking the map against the files.
//
// Ids are the cells of a cube of width w (w <= 255). Cells are numbered
// shell by shell (surface d holds the cells whose largest coordinate is d,
// indices d^3 to (d+1)^3 - 1), so widening the cube only appends cells. The
// blob map lives in the data file: its anchor is the header's blob control
// block, its two tables are heap blocks of class id 5, so it commits and
// rolls back with the storage's pages. Only the blob files need the blob log.
//
// A blob's file: BLOBS/XY/ZW/UV, each byte of the id as two letters 'A' plus
// its high and its low nibble (the id 1,0,0 lies at BLOBS/AB/AA/AA).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_OdbBlob.h"
#include "_string.h"

namespace Vexil::Odb {

class OdbStorageImp;
struct BlobControlBlockImage;

// File helpers shared by the blob units. Descriptors are close-on-exec and
// files are created with mode 0600; failures answer -1 or false with errno.
namespace BlobFiles {
int openFile(const char* path, int flags);
void closeFile(int fd);
// Makes a folder's new and removed entries durable; false when the sync
// failed.
bool syncFolder(const String::String& folder);
#ifdef ODB_TEST_HOOKS
// Sees every folder syncFolder syncs (null: nobody).
void setSyncObserver(void (*observer)(const char* folder)) noexcept;
#endif
// The file's size, -1 on failure.
std::int64_t fileSize(int fd);
bool exists(const String::String& path);
bool isFolder(const String::String& path);
// Creates the folder and its missing parents (mode 0700) and syncs each
// parent that got a new entry. False when that failed.
bool makeFolders(const String::String& folder);
}  // namespace BlobFiles

// The blob map of format-1 data files: a square of old folders, a file count
// per folder. A migration of such a data file hands it to the storage
// (OdbStorageImp::setPendingBlobSchemeUpgrade).
struct OdbOldBlobMap {
  std::uint32_t width = 0;
  // width * width counts; byte i: the files in old folder i.
  const std::uint8_t* counts = nullptr;
};

class OdbBlobManager {
public:
  static constexpr std::uint32_t bcbFreeMask = 0x80000000u;
  static constexpr std::uint32_t kMaxWidth = 255;

#pragma pack(push, 1)
  struct SurfaceInfo {
    std::uint32_t usedBlobsCount;
    std::uint32_t firstFree;  // index of the chain's head, 0 when empty
  };
#pragma pack(pop)
  static_assert(sizeof(SurfaceInfo) == 8);

  explicit OdbBlobManager(OdbStorageImp& storage);
  OdbBlobManager(const OdbBlobManager&) = delete;
  OdbBlobManager& operator=(const OdbBlobManager&) = delete;

  OdbStorageImp& storage() const { return fStorage; }

  // ---- ids and the map ----
  // A new used id of size 0 with an empty file; the creation is logged.
  OdbBlobId allocBlobId();
  std::uint32_t getBlobSize(OdbBlobId id) const;
  void setBlobSize(OdbBlobId id, std::uint32_t newSize);
  // Logs what a change of [pos, pos + size) will destroy.
  void modifyBlob(OdbBlobId id, std::uint32_t pos, std::uint32_t size);
  // The id and file stay until the transaction commits.
  void deleteBlob(OdbBlobId id);
  // Releases a used id and deletes its file (commit).
  void freeBlobId(OdbBlobId id);
  void undoAllocateBlobId(OdbBlobId id);
  // The blob's folders and an empty file.
  void precreateBlob(OdbBlobId id);
  // Deletes the blob's file if it exists; the map is left to the pages.
  void undoCreateBlobFile(OdbBlobId id);
  // Widens the cube by one surface.
  void growWidth();
  // The number of errors found; nothing is checked while the checks are off.
  // Not full: only blobs the calling thread's transaction changed are
  // compared with their files.
  int checkBlobsIntegrity(bool quiet, bool full);
  // The blob files the last check found wrong, each with what was wrong
  // ("<file>: missing", "<file>: 20 bytes where the map has 4096", ...).
  const std::vector<std::string>& lastCheckFindings() const { return fFindings; }
  void setIntegrityChecks(bool on) { fIntegrityChecks = on; }
  bool integrityChecks() const { return fIntegrityChecks; }

  // ---- paths ----
  String::String blobFileName(OdbBlobId id) const;
  String::String blobDirName(std::uint8_t dir1, std::uint8_t dir2) const;
  // "XY/ZW/UV" below a blobs folder.
  static String::String relativeBlobPath(OdbBlobId id);
  // The two letters of a byte.
  static void letters(std::uint8_t value, char out[2]);

  // ---- cell numbering ----
  static std::uint32_t id2index(OdbBlobId id);
  static OdbBlobId index2id(std::uint32_t index);
  static std::uint32_t cube(std::uint32_t w) { return w * w * w; }

  // ---- the map's state (read-only views for checks and tests) ----
  std::uint16_t width() const;
  std::uint8_t firstFreeSurface() const;
  std::uint32_t entry(std::uint32_t index) const;
  SurfaceInfo surface(std::uint32_t s) const;

  // ---- format-1 blob scheme upgrade (_OdbBlobUpgrade.cpp) ----
  // 0 when the blobs were moved to the cube; else the error count.
  int upgradeBlobScheme(const OdbOldBlobMap& oldMap);
  int checkBlockCount(const OdbOldBlobMap& oldMap);
  void allocateBlobMap(std::uint32_t width);
  void recreateFreeChains();
  void moveOldBlob(OdbBlobId id);

#ifdef ODB_TEST_HOOKS
  // The upgrade ends the process with _exit(kCrashExitCode) right after the
  // folder swap.
  static constexpr int kCrashExitCode = 87;
  static void setCrashAfterSwap(bool on) noexcept;
#endif

private:
  BlobControlBlockImage& cb() const;
  std::uint32_t* array() const;
  SurfaceInfo* surfaces() const;
  void requireUsed(OdbBlobId id, const char* usedText) const;
  // One error-count check of a surface (checkBlobsIntegrity step 5).
  int checkSurface(std::uint32_t s, bool full, std::uint32_t& used);
  // Frees a heap block of class id 5 if any.
  void freeMapBlock(void* body);

  OdbStorageImp& fStorage;
  bool fIntegrityChecks = true;
  std::vector<std::string> fFindings;
};

}  // namespace Vexil::Odb
