// Id managers: the master's global ids, the slave's local ids and their link
// to global ids, id kinds, reopening, and the conversion of format-1 maps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "IdMapTestSupport.h"
#include "_OdbIdIterator.h"
#include "_OdbIdManager.h"
#include "_assert.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace id_manager_tests {

using namespace Vexil::Odb;
using IdMapTest::CapturingTracer;
using IdMapTest::TempDir;

namespace {

// Global ids are written as G plus an index. G itself is not an id, so the first usable one is G +
// 1.
constexpr std::uint32_t G = ODB_GLOBAL_FIRST_ID;
constexpr std::uint32_t kMaxSize = 0x100000;

// Only constructs the manager. The file names are fixed, so a second manager made for the same
// directory opens the files the first one left.
std::unique_ptr<OdbIdManagerSlave> makeSlave(const TempDir& dir, std::uint32_t globalMax = kMaxSize) {
  return std::make_unique<OdbIdManagerSlave>(dir.str("db.gim"), 8, globalMax, dir.str("db.lim"), 8, kMaxSize);
}

// Before create() the files are empty, and an empty pair already reports the current format.
std::unique_ptr<OdbIdManagerSlave> newSlave(const TempDir& dir, std::uint32_t globalMax = kMaxSize) {
  auto slave = makeSlave(dir, globalMax);
  EXPECT_TRUE(slave->open());
  EXPECT_EQ(slave->getFormatVer(), 2u);
  EXPECT_TRUE(slave->create());
  return slave;
}

// Takes ownership of the iterator, which the manager hands out as a raw pointer, and deletes it
// after the walk.
std::vector<std::uint32_t> drain(OdbIdIterator* it) {
  std::unique_ptr<OdbIdIterator> owned(it);
  std::vector<std::uint32_t> ids;
  for (std::uint32_t id = it->current(); id; id = it->current()) {
    ids.push_back(id);
    it->next();
  }
  return ids;
}

// Stands in for the object store during an upgrade and records each id change it is told of, so
// the test can compare them.
struct RecordingStorage : OdbIdManagerStorage {
  void changeObjectId(std::uint32_t oldId, std::uint32_t newId) override { changes.emplace_back(oldId, newId); }
  std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;
};

}  // namespace

// Local ids run from 1 to 0x07FFFFFF and global ids from 0x08000001 to 0x0FFFFFFF. The value
// between them, 0x08000000, belongs to neither kind.
TEST(IdManager, IdKinds) {
  struct Case {
    std::uint32_t id;
    int kind;
  } cases[] = {{0, isNotAnId},          {1, isLocalId},          {0x07FFFFFF, isLocalId},
               {0x08000000, isNotAnId}, {0x08000001, isGlobalId}, {0x0FFFFFFF, isGlobalId},
               {0x10000000, isNotAnId}, {0xFFFFFFFF, isNotAnId}};
  for (const Case& c : cases) EXPECT_EQ(OdbIdManager::getIdKind(c.id), c.kind) << std::hex << c.id;
}

TEST(IdManagerMaster, HandsOutGlobalIds) {
  TempDir dir;
  OdbIdManagerMaster m(dir.str("db.gim"), 8, kMaxSize);
  ASSERT_TRUE(m.open());
  EXPECT_EQ(m.getFormatVer(), 2u);
  ASSERT_TRUE(m.create());
  EXPECT_EQ(m.getLocalMap(), nullptr);
  EXPECT_EQ(m.allocateId(0x100), 0x08000001u);
  EXPECT_EQ(m.allocateIdAs(0x200, 0x08000100), 0x08000002u);  // the id asked for is ignored
  // Takes an entry from the same free list as allocateId, so the numbering simply goes on.
  const std::uint32_t reserved = m.reserveId();
  EXPECT_EQ(reserved, 0x08000003u);
  EXPECT_EQ(m.checkId(reserved), isReservedId);
  EXPECT_EQ(m.mapId(0x08000002), 0x200u);
  m.remapId(0x08000002, 0x300);
  EXPECT_EQ(m.mapId(0x08000002), 0x300u);
  // The manager's freeId marks the entry as deleted and does not return it to the free list. That
  // takes the separate step to isFreeId below.
  m.freeId(0x08000002);
  EXPECT_EQ(m.checkId(0x08000002), isDeletedId);
  // This differs from the map's own map(), which returns the raw deletion mark.
  EXPECT_EQ(m.mapId(0x08000002), 0u);  // a deleted entry maps to nothing
  m.setIdState(0x08000002, isReservedId);
  EXPECT_EQ(m.checkId(0x08000002), isReservedId);
  m.setIdState(0x08000002, isFreeId);
  EXPECT_EQ(m.checkId(0x08000002), isFreeId);
  EXPECT_EQ(m.getMasterId(0x08000001), 0x08000001u);
  EXPECT_EQ(m.getFirstId(), G);
  EXPECT_EQ(m.getLastId(), G + 1006);
  EXPECT_THROW(m.setIdState(0x08000002, isReservedId), Vexil::Debug::ExAssertFailed);  // free
  // A master has no local map, so there is no local id that could be linked.
  EXPECT_THROW(m.assignMaster(1, 0x08000005), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(m.mapId(G), Vexil::Debug::ExAssertFailed);
  const char* h = static_cast<const char*>(m.getGlobalMap()->getBase());
  // Entry 3 begins at 68 + 4 * 3 = 80, exactly at the end address, and is still counted. That
  // gives ids 1 to 3, whatever their state.
  EXPECT_EQ(drain(m.newRangeIterator(h, h + 80)).size(), 3u);
}

TEST(IdManagerMaster, UpgradeWritesTheCurrentFormat) {
  TempDir dir;
  {
    OdbIdManagerMaster m(dir.str("db.gim"), 8, kMaxSize);
    ASSERT_TRUE(m.open());
    ASSERT_TRUE(m.create());
    // An older file is imitated by patching the version in the mapped header and flushing it, so
    // the next manager reads 1 from disk.
    m.map().header()->formatVersion = 1;
    ASSERT_TRUE(m.getGlobalMap()->flush());
  }
  OdbIdManagerMaster m(dir.str("db.gim"), 8, kMaxSize);
  ASSERT_TRUE(m.open());
  EXPECT_EQ(m.getFormatVer(), 1u);
  ASSERT_TRUE(m.validate());
  // The master keeps its ids and its standard layout, so the upgrade works without a storage to
  // notify.
  m.upgrade(nullptr);
  EXPECT_EQ(m.getFormatVer(), 2u);
  EXPECT_EQ(m.map().header()->formatVersion, 2u);
  EXPECT_EQ(m.map().header()->mapType, 0u);
}

TEST(IdManagerSlave, FirstIdsAndBoundaries) {
  TempDir dir;
  auto s = newSlave(dir);
  EXPECT_EQ(s->allocateId(0x40), 1u);
  struct Case {
    // A local id must have an entry in the file, so 0x07FFFFFF is invalid in a new map. A global
    // id needs none: one that was never stored is free, up to 0x0FFFFFFF.
    std::uint32_t id;
    int state;
  } cases[] = {{0, isInvalidId},          {1, isAllocatedId},       {2, isFreeId},
               {0x07FFFFFF, isInvalidId}, {0x08000000, isInvalidId}, {0x08000001, isFreeId},
               {0x0FFFFFFF, isFreeId},    {0x10000000, isInvalidId}};
  for (const Case& c : cases) EXPECT_EQ(s->checkId(c.id), c.state) << std::hex << c.id;
  // A slave does not choose global ids itself. They are passed in through assignMaster,
  // setMasterId or allocateIdAs.
  EXPECT_THROW(s->reserveId(), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(s->setIdState(1, isFreeId), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(s->mapId(0), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(s->mapId(0x10000000), Vexil::Debug::ExAssertFailed);
  EXPECT_THROW(s->allocateIdAs(1, 0x08000000), Vexil::Debug::ExAssertFailed);
}

TEST(IdManagerSlave, AssignMasterLinksBothIds) {
  TempDir dir;
  auto s = newSlave(dir);
  for (std::uint32_t i = 1; i <= 5; ++i) s->allocateId(0x100 * i);
  // The global id gets its own entry with the address of the local object, and the local entry
  // records the global id as its master.
  EXPECT_EQ(s->assignMaster(5, 0x08000010), 0x08000010u);
  EXPECT_EQ(s->checkId(0x08000010), isAllocatedId);
  EXPECT_EQ(s->mapId(0x08000010), s->mapId(5));
  EXPECT_EQ(s->getMasterId(5), 0x08000010u);
  // An id without a link is its own master, and so is a global id.
  EXPECT_EQ(s->getMasterId(4), 4u);
  EXPECT_EQ(s->getMasterId(0x08000010), 0x08000010u);

  // The address is stored under both ids, so a change made through the local id must reach the
  // global entry as well.
  s->remapId(5, 0x9000);
  EXPECT_EQ(s->mapId(5), 0x9000u);
  EXPECT_EQ(s->mapId(0x08000010), 0x9000u);

  // Releasing would make the local id available again while the global entry still refers to the
  // object. A linked id can be deleted, which marks both entries, but not released.
  EXPECT_THROW(s->releaseId(5), Vexil::Debug::ExAssertFailed);  // linked
  s->freeId(5);
  EXPECT_EQ(s->checkId(5), isDeletedId);
  EXPECT_EQ(s->checkId(0x08000010), isDeletedId);

  // Id 4 was never linked, so it may return to the free list and is the next one handed out.
  s->releaseId(4);
  EXPECT_EQ(s->checkId(4), isFreeId);
  EXPECT_EQ(s->allocateId(0x77), 4u);
}

TEST(IdManagerSlave, AssignMasterOverAnotherMasterReplacesIt) {
  TempDir dir;
  auto s = newSlave(dir);
  CapturingTracer tracer({"_OdbIdManager"});
  const std::uint32_t lid = s->allocateId(0x500);
  s->assignMaster(lid, 0x08000020);
  // A second master is accepted with a trace, and the local id then points to the new one.
  s->assignMaster(lid, 0x08000021);
  EXPECT_TRUE(tracer.has("AssignMaster ID=08000021 to object->id=00000001 that already have master ID=08000020"));
  EXPECT_EQ(s->getMasterId(lid), 0x08000021u);
  EXPECT_EQ(s->checkId(0x08000020), isAllocatedId);  // the old global id keeps its entry
  // The global id must be free when it is assigned. This one is in use, even though it is the
  // current master of the same object.
  EXPECT_THROW(s->assignMaster(lid, 0x08000021), Vexil::Debug::ExAssertFailed);  // allocated
}

TEST(IdManagerSlave, ObjectsFromTheServerAndSetMasterId) {
  TempDir dir;
  auto s = newSlave(dir);
  // Unlike the master, the slave honours the id it is given. The object has no local id, so
  // remapping and freeing touch the global entry alone.
  EXPECT_EQ(s->allocateIdAs(0x600, 0x08000033), 0x08000033u);
  EXPECT_EQ(s->mapId(0x08000033), 0x600u);
  s->remapId(0x08000033, 0x700);
  EXPECT_EQ(s->mapId(0x08000033), 0x700u);
  s->freeId(0x08000033);
  EXPECT_EQ(s->checkId(0x08000033), isDeletedId);
  EXPECT_EQ(s->mapId(0x08000033), 0u);

  const std::uint32_t lid = s->allocateId(0x800);
  // Links like assignMaster but reports success as a bool.
  EXPECT_TRUE(s->setMasterId(lid, 0x08000040));
  EXPECT_EQ(s->getMasterId(lid), 0x08000040u);
  EXPECT_EQ(s->mapId(0x08000040), 0x800u);
  EXPECT_EQ(s->allocateNode(100) != nullptr, true);  // the global map's node store
}

TEST(IdManagerSlave, LinkThatCannotGrowLeavesTheLocalIdUnlinked) {
  TempDir dir;
  auto s = makeSlave(dir, 1);
  // Has to come before open(), which makes the first mapping.
  s->getGlobalMap()->setSizeLimit(1u << 20);  // no growth past its first mapping
  ASSERT_TRUE(s->open());
  ASSERT_TRUE(s->create());
  const std::uint32_t lid = s->allocateId(0x900);
  // Uses up the node space of the global map, so the next global id has nowhere to be stored.
  while (s->allocateNode(510)) {
  }
  // Failure is reported as 0, and the local id stays its own master. A half-made link would name a
  // global id that has no entry.
  EXPECT_EQ(s->assignMaster(lid, 0x08000050), 0u);
  EXPECT_EQ(s->getMasterId(lid), lid);
  EXPECT_EQ(s->checkId(0x08000050), isFreeId);
  EXPECT_FALSE(s->setMasterId(lid, 0x08000050));
  EXPECT_EQ(s->getMasterId(lid), lid);
  EXPECT_EQ(s->allocateIdAs(1, 0x08000051), 0u);
}

TEST(IdManagerSlave, ReopenGivesTheSameMaps) {
  TempDir dir;
  {
    auto s = newSlave(dir);
    for (std::uint32_t i = 1; i <= 600; ++i) s->allocateId(0x10 * i);
    // Links every third id, 1, 4, 7 and so on to 598, which makes 200 links. Id 599 stays unlinked
    // and 598 is the last linked one, so the checks below cover both kinds.
    for (std::uint32_t i = 1; i <= 600; i += 3) s->assignMaster(i, G + 1000 + i);
    // Id 4 is linked to G + 1004, so this deletes both entries, and both states must be found
    // again after reopening.
    s->freeId(4);
    ASSERT_TRUE(s->getLocalMap()->flush());
    ASSERT_TRUE(s->getGlobalMap()->flush());
    ASSERT_TRUE(s->close());
  }
  auto s = makeSlave(dir);
  ASSERT_TRUE(s->open());
  EXPECT_EQ(s->getFormatVer(), 2u);
  ASSERT_TRUE(s->validate());
  // A result of 0 means the tree of global ids was found consistent.
  EXPECT_EQ(s->checkGlobalTree(), 0);
  EXPECT_EQ(s->mapId(599), 0x10u * 599);
  EXPECT_EQ(s->mapId(G + 1000 + 598), 0x10u * 598);
  EXPECT_EQ(s->getMasterId(4), G + 1004);
  EXPECT_EQ(s->checkId(4), isDeletedId);
  EXPECT_EQ(s->checkId(G + 1004), isDeletedId);
  // The deleted id 4 is not reused, so the next id follows the 600 handed out.
  EXPECT_EQ(s->allocateId(1), 601u);

  // The local iterator also lists free entries and therefore reaches the last id. The global one
  // lists stored entries, here the 200 linked ids, including the deleted one.
  EXPECT_EQ(drain(s->newLocalIdIterator()).size(), s->local().lastId());
  EXPECT_EQ(drain(s->newGlobalIdIterator()).size(), 200u);
  const char* local = static_cast<const char*>(s->getLocalMap()->getBase());
  const char* global = static_cast<const char*>(s->getGlobalMap()->getBase());
  // The address decides which map is walked: a range in the local file gives local ids, one in the
  // global file gives global ids.
  EXPECT_EQ(drain(s->newRangeIterator(local, local + 4096)).front(), 1u);
  EXPECT_EQ(drain(s->newRangeIterator(global, global + s->getGlobalMap()->getSize())).size(), 200u);
}

TEST(IdManagerSlave, UpgradeOfCurrentFormatDoesNothing) {
  TempDir dir;
  auto s = newSlave(dir);
  CapturingTracer tracer({"_OdbIdManager"});
  // No storage is needed because nothing is converted, and the empty trace shows that the call
  // returns without reporting any work.
  s->upgrade(nullptr);
  EXPECT_TRUE(tracer.lines.empty());
  EXPECT_EQ(s->getFormatVer(), 2u);
}

TEST(IdManagerSlave, ConvertsFormatOneMaps) {
  TempDir dir;
  {
    // Format 1: a standard local map and a forced global map.
    OdbIdMapStandard local(dir.str("db.lim"), 0, 8, kMaxSize);
    ASSERT_TRUE(local.open());
    ASSERT_TRUE(local.create());
    // These calls give local ids 1 to 5. Address 0 makes id 4 reserved, and id 3 is deleted
    // afterwards, so each state occurs in the conversion.
    local.allocate(0x1000);
    local.allocate(0x2000);
    local.allocate(0x3000);
    local.allocate(0);
    local.allocate(0x5000);
    local.markDeleted(3);
    local.header()->formatVersion = 1;
    ASSERT_TRUE(local.getMapFile()->flush());

    // The standard map serves to create the file and its header. Its 4-byte entries are then
    // overwritten by hand with the 8-byte entries of the old global layout.
    OdbIdMapStandard raw(dir.str("db.gim"), G, 8, kMaxSize);
    ASSERT_TRUE(raw.open());
    ASSERT_TRUE(raw.create());
    raw.header()->formatVersion = 1;
    char* h = raw.headerBytes();
    // Each old entry is an address followed by an alias, 8 bytes in all. Entry 1 therefore has its
    // address at offset 76 and its alias at 80.
    auto put = [&](std::uint32_t index, std::uint32_t ptr, std::uint32_t alias) {
      std::memcpy(h + 68 + 8 * index, &ptr, 4);
      std::memcpy(h + 72 + 8 * index, &alias, 4);
    };
    // Covers all 503 entries of the page, so no 4-byte free links of the standard layout remain to
    // be read as addresses.
    for (std::uint32_t i = 0; i < (4096 - 68) / 8; ++i) put(i, 0x88000000, 0);  // free
    // Address and alias agree with local object 2, allocated above at 0x2000. The upgrade turns
    // this pair into a link.
    put(1, 0x2000, 2);               // also local object 2
    put(2, 0x7000, 0);               // from the server
    put(3, 0x88000003, 0);           // deleted
    put(4, 0, G + 4);                // reserved, aliased to itself
    // Both files are flushed, and both maps are destroyed at the end of the block, before the
    // slave opens the same files.
    ASSERT_TRUE(raw.getMapFile()->flush());
  }
  auto s = makeSlave(dir);
  ASSERT_TRUE(s->open());
  EXPECT_EQ(s->getFormatVer(), 1u);
  ASSERT_TRUE(s->validate());
  RecordingStorage storage;
  // The order is open, validate, upgrade: validate() accepts version 1, and after the upgrade both
  // headers carry version 2 and their new map types.
  s->upgrade(&storage);
  EXPECT_EQ(s->getFormatVer(), 2u);
  EXPECT_EQ(s->local().header()->formatVersion, 2u);
  EXPECT_EQ(s->local().header()->mapType, 3u);
  EXPECT_EQ(s->global().header()->formatVersion, 2u);
  EXPECT_EQ(s->global().header()->mapType, 2u);

  EXPECT_EQ(s->mapId(1), 0x1000u);
  EXPECT_EQ(s->mapId(5), 0x5000u);
  EXPECT_EQ(s->checkId(3), isDeletedId);
  EXPECT_EQ(s->checkId(4), isReservedId);
  // The alias in global entry 1 became the master id of local entry 2. Local id 1 had no such
  // entry and remains unlinked.
  EXPECT_EQ(s->getMasterId(2), G + 1);
  EXPECT_EQ(s->getMasterId(1), 1u);
  EXPECT_EQ(s->checkId(G + 1), isAllocatedId);
  EXPECT_EQ(s->mapId(G + 1), 0x2000u);
  EXPECT_EQ(s->mapId(G + 2), 0x7000u);
  EXPECT_EQ(s->checkId(G + 3), isDeletedId);
  EXPECT_EQ(s->checkId(G + 4), isReservedId);
  EXPECT_EQ(s->checkId(G + 5), isFreeId);
  // Just the four used entries moved into the tree. The free ones are left out, as an id missing
  // from the tree already counts as free.
  EXPECT_EQ(s->global().treeSize(), 4u);
  EXPECT_EQ(s->checkGlobalTree(), 0);
  ASSERT_EQ(storage.changes.size(), 1u);
  // The object known under both ids is reported once, from its global id to its local one. Entry 2
  // has no local object and entry 4 is aliased to itself, so neither is reported.
  EXPECT_EQ(storage.changes[0], std::make_pair(G + 1, 2u));
  // The free entries are listed again, the first after the used ones.
  EXPECT_EQ(s->allocateId(0x6000), 6u);
}

}  // namespace id_manager_tests
