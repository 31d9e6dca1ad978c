// Id managers: every storage owns one. It hands out object ids, records
// where each object lives and tells the state of any id. Local ids
// (1..0x07FFFFFF) are made by a client storage, global ids
// (0x08000001..0x0FFFFFFF) by a master storage.
//
// The master keeps one standard map over the global range. The slave keeps a
// translated local map (each entry also holds the global id the master later
// assigned) and an associated global map; a linked object is reached through
// both of its ids, which lead to the same offset.
#pragma once

#include <cstdint>
#include <string>

#include "_OdbException.h"
#include "_OdbIdMap.h"
#include "_OdbIdMapAssoc.h"

namespace Vexil::Odb {

class MapFile;
class OdbIdIterator;

// Id kinds (getIdKind).
constexpr int isNotAnId = 4;
constexpr int isGlobalId = 5;
constexpr int isLocalId = 6;

// What the conversion of format-1 maps asks of its storage; the storage
// implementation provides it.
class OdbIdManagerStorage {
public:
  // The object with id oldId takes newId as its own id.
  virtual void changeObjectId(std::uint32_t oldId, std::uint32_t newId) = 0;

protected:
  ~OdbIdManagerStorage() = default;
};

// Format-1 maps that could not be converted. The storage cannot open; the
// program entry turns it into exit code -1.
class OdbIdMapUpgradeError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

class OdbIdManager {
public:
  virtual ~OdbIdManager() = default;
  OdbIdManager(const OdbIdManager&) = delete;
  OdbIdManager& operator=(const OdbIdManager&) = delete;

  virtual bool open() = 0;
  virtual bool create() = 0;
  virtual bool close() = 0;
  virtual bool validate() = 0;
  // What is wrong with the structure of the maps as opened (a slave's tree
  // of master ids); empty when sound. Follows no reference it has not
  // checked.
  virtual std::string structureFault() { return {}; }
  virtual void upgrade(OdbIdManagerStorage* storage) = 0;
  virtual std::uint32_t assignMaster(std::uint32_t localId, std::uint32_t globalId) = 0;
  // The id, or 0 when the map file cannot grow (nothing changed).
  virtual std::uint32_t allocateId(std::uint32_t value) = 0;
  virtual std::uint32_t allocateIdAs(std::uint32_t value, std::uint32_t id) = 0;
  virtual std::uint32_t reserveId() = 0;
  virtual void releaseId(std::uint32_t id) = 0;
  virtual void freeId(std::uint32_t id) = 0;
  virtual std::uint32_t mapId(std::uint32_t id) = 0;
  virtual void remapId(std::uint32_t id, std::uint32_t value) = 0;
  virtual MapFile* getGlobalMap() = 0;
  virtual MapFile* getLocalMap() = 0;
  virtual int checkId(std::uint32_t id) = 0;
  virtual std::uint32_t getMasterId(std::uint32_t id) = 0;
  // False when the global tree needed a node and could not grow.
  virtual bool setMasterId(std::uint32_t localId, std::uint32_t globalId) = 0;
  // The node store of the B-tree in a slave's global map.
  virtual std::uint32_t nodeToOffset(const void*) { return 0; }
  virtual void* offsetToNode(std::uint32_t) { return nullptr; }
  virtual void* allocateNode(std::uint32_t) { return nullptr; }
  virtual void freeNode(void*) {}
  virtual OdbIdIterator* newRangeIterator(const void* start, const void* end) = 0;
  virtual void setIdState(std::uint32_t id, int state) = 0;

  static int getIdKind(std::uint32_t id) {
    if (id > 0 && id < ODB_GLOBAL_FIRST_ID) return isLocalId;
    if (id > ODB_GLOBAL_FIRST_ID && id < ODB_GLOBAL_FIRST_ID + ODB_ID_RANGE_SIZE) return isGlobalId;
    return isNotAnId;
  }
  // Format of the map files as found at open; 2 for new files and after
  // the upgrade; 0 before the first open.
  std::uint32_t getFormatVer() const { return formatVer; }

protected:
  OdbIdManager() = default;
  std::uint32_t formatVer = 0;
};

class OdbIdManagerMaster final : public OdbIdManager {
public:
  OdbIdManagerMaster(const String::String& globalMapPath, std::uint32_t maxLockedPages, std::uint32_t maxSize);
  ~OdbIdManagerMaster() override;

  bool open() override;
  bool create() override;
  bool close() override;
  bool validate() override;
  void upgrade(OdbIdManagerStorage* storage) override;
  std::uint32_t assignMaster(std::uint32_t localId, std::uint32_t globalId) override;
  std::uint32_t allocateId(std::uint32_t value) override;
  std::uint32_t allocateIdAs(std::uint32_t value, std::uint32_t id) override;
  std::uint32_t reserveId() override;
  void releaseId(std::uint32_t id) override;
  void freeId(std::uint32_t id) override;
  std::uint32_t mapId(std::uint32_t id) override;
  void remapId(std::uint32_t id, std::uint32_t value) override;
  MapFile* getGlobalMap() override;
  MapFile* getLocalMap() override { return nullptr; }
  int checkId(std::uint32_t id) override;
  std::uint32_t getMasterId(std::uint32_t id) override { return id; }
  bool setMasterId(std::uint32_t, std::uint32_t) override { return true; }
  OdbIdIterator* newRangeIterator(const void* start, const void* end) override;
  void setIdState(std::uint32_t id, int state) override;

  std::uint32_t getFirstId() const;
  std::uint32_t getLastId() const;
  OdbIdMapStandard& map() { return *idMap; }

private:
  OdbIdMapStandard* idMap;
};

class OdbIdManagerSlave final : public OdbIdManager {
public:
  OdbIdManagerSlave(const String::String& globalMapPath, std::uint32_t globalMaxLockedPages,
                    std::uint32_t globalMaxSize, const String::String& localMapPath,
                    std::uint32_t localMaxLockedPages, std::uint32_t localMaxSize);
  ~OdbIdManagerSlave() override;

  bool open() override;
  bool create() override;
  bool close() override;
  bool validate() override;
  // The global tree and its free list, once the maps have this program's
  // format (older ones are converted first).
  std::string structureFault() override;
  void upgrade(OdbIdManagerStorage* storage) override;
  std::uint32_t assignMaster(std::uint32_t localId, std::uint32_t globalId) override;
  std::uint32_t allocateId(std::uint32_t value) override;
  std::uint32_t allocateIdAs(std::uint32_t value, std::uint32_t id) override;
  std::uint32_t reserveId() override;
  void releaseId(std::uint32_t id) override;
  void freeId(std::uint32_t id) override;
  std::uint32_t mapId(std::uint32_t id) override;
  void remapId(std::uint32_t id, std::uint32_t value) override;
  MapFile* getGlobalMap() override;
  MapFile* getLocalMap() override;
  int checkId(std::uint32_t id) override;
  std::uint32_t getMasterId(std::uint32_t id) override;
  bool setMasterId(std::uint32_t localId, std::uint32_t globalId) override;
  std::uint32_t nodeToOffset(const void* node) override { return globalMap->nodeToOffset(node); }
  void* offsetToNode(std::uint32_t offset) override { return globalMap->offsetToNode(offset); }
  void* allocateNode(std::uint32_t size) override { return globalMap->allocateNode(size); }
  void freeNode(void* node) override { globalMap->freeNode(node); }
  OdbIdIterator* newRangeIterator(const void* start, const void* end) override;
  void setIdState(std::uint32_t id, int state) override;

  // 1 when the map files fail validation or the global tree is not sound;
  // otherwise 0.
  int checkGlobalTree();
  OdbIdIterator* newGlobalIdIterator();
  OdbIdIterator* newLocalIdIterator();
  bool repairGlobalBlockList();
  bool convert2ver2(OdbIdManagerStorage* storage);

  OdbIdMapTranslated& local() { return *localMap; }
  OdbIdMapAssociated& global() { return *globalMap; }

private:
  OdbIdMapAssociated* globalMap;
  OdbIdMapTranslated* localMap;
};

}  // namespace Vexil::Odb
