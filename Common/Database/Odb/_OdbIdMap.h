// Id map files: each maps 32-bit object ids to the offsets of their objects
// in the data file and keeps the state of every id ever handed out. The
// files are mapped files; every change is a plain (tracked) write into them,
// so commit and rollback cover them through the page log.
//
// This header holds the common file header, the entry encoding and the flat
// layouts: standard (4-byte entries), translated (8-byte entries with the
// master id) and forced (the format-1 global map, read during conversion).
// The associated layout (a B-tree in the file) is in _OdbIdMapAssoc.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "_MapFile.h"
#include "_string.h"

namespace Vexil::Odb {

// Id states, as checkId answers them.
constexpr int isFreeId = 0;
constexpr int isDeletedId = 1;
constexpr int isAllocatedId = 2;
constexpr int isReservedId = 3;
constexpr int isInvalidId = 4;  // outside the map or malformed

// First ids of the two maps; the valid ids lie above them.
constexpr std::uint32_t ODB_LOCAL_FIRST_ID = 0;
constexpr std::uint32_t ODB_GLOBAL_FIRST_ID = 0x08000000;
// Ids of one map stay below its first id plus this.
constexpr std::uint32_t ODB_ID_RANGE_SIZE = 0x08000000;

// Map types written into the header.
constexpr std::uint32_t ODB_MAP_STANDARD = 0;
constexpr std::uint32_t ODB_MAP_ASSOCIATED = 2;
constexpr std::uint32_t ODB_MAP_TRANSLATED = 3;

constexpr std::uint32_t ODB_ID_MAP_FORMAT_VERSION = 2;

// Entry values: 1..0x7FFFFFFF an object's offset, 0 reserved,
// 0x80000000 + next index free (on the free list), 0x88000000 + own index
// deleted, 0x90000000 and above invalid.
namespace IdMapEntry {
constexpr std::uint32_t kFree = 0x80000000;
constexpr std::uint32_t kDeleted = 0x88000000;
constexpr std::uint32_t kInvalid = 0x90000000;

constexpr int stateOf(std::uint32_t value) {
  if (value == 0) return isReservedId;
  if (value < kFree) return isAllocatedId;
  if (value < kDeleted) return isFreeId;
  if (value < kInvalid) return isDeletedId;
  return isInvalidId;
}
}  // namespace IdMapEntry

#pragma pack(push, 1)
// The first 68 bytes of every id map file.
struct OdbIdMapHeader {
  MapFilePrefix prefix;          // base address, file size: the mapped file's
  char signature[16];            // "ODB ID MAP FILE\0"
  std::uint32_t formatVersion;   // 2; 1 in files of the earlier format
  std::uint32_t firstAvailId;    // flat layouts: head of the free list, 0 empty
  std::uint32_t mapType;         // ODB_MAP_*
  std::uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(OdbIdMapHeader) == 68);
static_assert(offsetof(OdbIdMapHeader, signature) == 8);
static_assert(offsetof(OdbIdMapHeader, formatVersion) == 24);
static_assert(offsetof(OdbIdMapHeader, firstAvailId) == 28);
static_assert(offsetof(OdbIdMapHeader, mapType) == 32);

// An entry of the translated and forced layouts. 68 + 8 i keeps it 4-aligned.
struct OdbTranslatedEntry {
  std::uint32_t ptr;     // entry value
  std::uint32_t master;  // translated: the master's id; forced: the alias id
};
static_assert(sizeof(OdbTranslatedEntry) == 8);

// The file of one id map. The header is null while the file is closed.
class OdbIdMapBase {
public:
  static constexpr std::uint32_t kHeaderSize = sizeof(OdbIdMapHeader);
  // A file this short or shorter is new (empty) or damaged.
  static constexpr std::uint32_t kMinFileSize = 256;
  static constexpr std::uint32_t kGrowStep = 4096;

  OdbIdMapBase(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
               std::uint32_t maxSize);
  ~OdbIdMapBase();
  OdbIdMapBase(const OdbIdMapBase&) = delete;
  OdbIdMapBase& operator=(const OdbIdMapBase&) = delete;

  bool open();
  bool close();
  // Header checks before use; each failure is logged.
  bool validate();

  MapFile* getMapFile() { return &file; }
  const MapFile* getMapFile() const { return &file; }
  const String::String& getFileName() const { return file.getFileName(); }
  std::uint32_t getSize() const { return file.getSize(); }
  std::uint32_t getFormatVer() const { return fileHeader->formatVersion; }
  std::uint32_t getFirstId() const { return firstId; }
  bool isOpen() const { return fileHeader != nullptr; }
  // Writes format version 2; the layout's upgrade writes its map type.
  void setCurrentFormatVer() { fileHeader->formatVersion = ODB_ID_MAP_FORMAT_VERSION; }
  OdbIdMapHeader* header() const { return fileHeader; }
  char* headerBytes() const { return reinterpret_cast<char*>(fileHeader); }

protected:
  // Opens (creating when absent) the file at one page and writes the common
  // header with the map type.
  bool createHeader(std::uint32_t mapType);
  // Grows the file by `bytes`; false (nothing changed) when the mapping has
  // no room for it.
  bool growFile(std::uint32_t bytes);

  MapFile file;
  std::uint32_t firstId;
  OdbIdMapHeader* fileHeader = nullptr;
};

// The layouts of equal-sized entries, the free list threaded through them.
class OdbIdMapFlat : public OdbIdMapBase {
public:
  std::uint32_t entryCount() const { return getSize() > kHeaderSize ? (getSize() - kHeaderSize) / fEntrySize : 0; }
  std::uint32_t lastId() const { return firstId + entryCount() - 1; }
  std::uint32_t entrySize() const { return fEntrySize; }

protected:
  OdbIdMapFlat(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
               std::uint32_t maxSize, std::uint32_t entrySize)
      : OdbIdMapBase(fileName, firstId, maxLockedPages, maxSize), fEntrySize(entrySize) {}

  // The entry value (pointer word) of an index.
  std::uint32_t& word(std::uint32_t index) const {
    return *reinterpret_cast<std::uint32_t*>(headerBytes() + kHeaderSize + std::size_t(index) * fEntrySize);
  }
  // State of an id by the standard encoding.
  int checkFlat(std::uint32_t id) const;
  // Links [from, to) in ascending order, the last one to `tail`.
  void linkFree(std::uint32_t from, std::uint32_t to, std::uint32_t tail);
  // Grows by `bytes`, links the entries it adds in front of the free list.
  bool growAndLink(std::uint32_t bytes);
  // Takes the head of the free list (growing first when it is empty); the
  // index, or 0 when the file cannot grow.
  std::uint32_t takeFree();
  void releaseIndex(std::uint32_t index);

  std::uint32_t fEntrySize;
};

class OdbIdMapStandard : public OdbIdMapFlat {
public:
  OdbIdMapStandard(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
                   std::uint32_t maxSize)
      : OdbIdMapFlat(fileName, firstId, maxLockedPages, maxSize, 4) {}

  bool create();
  // Hands out the next id with the entry value; 0 when the file cannot grow.
  std::uint32_t allocate(std::uint32_t value);
  // Puts the id at the head of the free list (no state check).
  void release(std::uint32_t id);
  void markDeleted(std::uint32_t id);
  void markReserved(std::uint32_t id);
  int checkId(std::uint32_t id) const { return checkFlat(id); }
  std::uint32_t map(std::uint32_t id) const { return word(id - firstId); }
  std::uint32_t setMap(std::uint32_t id, std::uint32_t value);
  void upgradeFormat();
};

class OdbIdMapTranslated : public OdbIdMapFlat {
public:
  OdbIdMapTranslated(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
                     std::uint32_t maxSize)
      : OdbIdMapFlat(fileName, firstId, maxLockedPages, maxSize, 8) {}

  bool create();
  std::uint32_t allocate(std::uint32_t value);
  void release(std::uint32_t id);
  void markDeleted(std::uint32_t id);
  int checkId(std::uint32_t id) const { return checkFlat(id); }
  std::uint32_t map(std::uint32_t id) const;
  void setMap(std::uint32_t id, std::uint32_t value) { entry(id - firstId).ptr = value; }
  std::uint32_t getMaster(std::uint32_t id) const;
  void setMaster(std::uint32_t id, std::uint32_t gid);
  // Makes room for entries 0..n; new entries join the free list.
  bool ensureSize(std::uint32_t n);
  // Every entry from 1 up free and listed in ascending order.
  void resetFreeList();
  bool rebuildFreeList(bool freeDeleted, bool freeReserved);
  void upgradeFormat();

private:
  OdbTranslatedEntry& entry(std::uint32_t index) const {
    return *reinterpret_cast<OdbTranslatedEntry*>(headerBytes() + kHeaderSize + std::size_t(index) * 8);
  }
};

// The format-1 global map of a slave, read while it is converted.
class OdbIdMapForced : public OdbIdMapFlat {
public:
  OdbIdMapForced(const String::String& fileName, std::uint32_t firstId, std::uint32_t maxLockedPages,
                 std::uint32_t maxSize)
      : OdbIdMapFlat(fileName, firstId, maxLockedPages, maxSize, 8) {}

  int checkId(std::uint32_t id) const;
  std::uint32_t map(std::uint32_t id) const { return word(id - firstId); }
  // The local id the object also had; the id itself outside the map.
  std::uint32_t alias(std::uint32_t id) const;
};

}  // namespace Vexil::Odb
