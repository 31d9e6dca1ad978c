// Storage folders written by the earlier page log, whose records were
// before-images and which the data file's pages followed at every commit.
// Fixtures/crashed: round 1 (the "round" root and the kItems items chained
// behind it at 1) committed, then round 2 (every item at 2) killed after
// the data file's pages were written and synced, the log still holding
// round 1's images. Fixtures/clean: round 1 committed and the storage
// closed. Both open under the current log and hold the committed round; the
// folder works on from there.
// Fixtures/crashed-0200: the log of commit images with word-sum checksums:
// round 1 committed and the storage closed, then round 2 committed and the
// process killed right after the log's sync, before any page was written
// (the log's zero-filled room behind its records left out).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Tests/Support/TempDir.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

namespace log_upgrade_tests {

using namespace Vexil::Odb;

#pragma pack(push, 1)
class UpgradeItem : public OdbObject {
  ODB_DECLARE_CLASS(UpgradeItem)

public:
  UpgradeItem() = default;
  explicit UpgradeItem(OdbVtblTag tag) : OdbObject(tag), fNext(tag) {}
  std::uint32_t fValue = 0;
  OdbObjPtr<UpgradeItem> fNext;
  char fPayload[200] = {};
};
#pragma pack(pop)

constexpr std::uint32_t kMaxSize = 5000000;
constexpr int kItems = 60;

ODB_REGISTER_CLASS(UpgradeItem, OdbObject, 1)

Vexil::String::String storeIn(const std::string& folder) { return Vexil::String::String((folder + "/store").c_str()); }

// A copy of a fixture folder in a private folder.
std::string copyFixture(const Vexil::Testing::TempDir& dir, const char* name) {
  const std::string to = dir.path(name);
  std::filesystem::copy(std::filesystem::path(ODB_LOG_FIXTURES) / name, to, std::filesystem::copy_options::recursive);
  return to;
}

// Every item of the chain at `value`; the number of items seen.
int expectRound(OdbStorage& storage, std::uint32_t value) {
  int items = 0;
  for (auto* item = static_cast<UpgradeItem*>(storage.getNamedRoot("round")); item; item = item->fNext.get()) {
    EXPECT_EQ(item->fValue, value) << "item " << items;
    ++items;
  }
  return items;
}

// How many items are at `value`.
int countAtRound(OdbStorage& storage, std::uint32_t value) {
  int items = 0;
  for (auto* item = static_cast<UpgradeItem*>(storage.getNamedRoot("round")); item; item = item->fNext.get())
    items += item->fValue == value ? 1 : 0;
  return items;
}

void setRound(OdbStorage& storage, std::uint32_t value) {
  for (auto* item = static_cast<UpgradeItem*>(storage.getNamedRoot("round")); item; item = item->fNext.get())
    item->fValue = value;
}

TEST(LogUpgrade, OldLogsOpenAtTheCommittedRoundAndTheFolderWorksOn) {
  for (const char* name : {"crashed", "clean"}) {
    SCOPED_TRACE(name);
    Vexil::Testing::TempDir dir("odblogup");
    const std::string folder = copyFixture(dir, name);
    const auto logVersion = [&] {
      OdbLogHeader header{};
      std::ifstream(folder + "/LOGS/CURRENT.LOG", std::ios::binary).read(reinterpret_cast<char*>(&header), sizeof header);
      return header.version;
    };
    {
      OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
      ASSERT_TRUE(storage.open());
      EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
      EXPECT_EQ(expectRound(storage, 1), kItems + 1);
      // The earlier log is gone: what a crash leaves from here on is in the current format.
      EXPECT_NE(logVersion(), 0x0100);
      setRound(storage, 3);
      storage.commit();
      ASSERT_EQ(storage.close(), 1);
    }
    OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    EXPECT_EQ(expectRound(storage, 3), kItems + 1);
    ASSERT_EQ(storage.close(), 1);
  }
}

// Without its log the crashed folder's data file holds the unfinished
// round: the committed one above comes from the earlier log's images.
TEST(LogUpgrade, TheCrashedFixtureNeedsItsLog) {
  Vexil::Testing::TempDir dir("odblogup");
  const std::string folder = copyFixture(dir, "crashed");
  std::filesystem::remove(folder + "/LOGS/CURRENT.LOG");
  OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(countAtRound(storage, 2), kItems + 1);
  ASSERT_EQ(storage.close(), 1);
}

TEST(LogUpgrade, ALogOfWordSumRecordsRecoversItsCommits) {
  Vexil::Testing::TempDir dir("odblogup");
  const std::string folder = copyFixture(dir, "crashed-0200");
  {
    OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    EXPECT_EQ(expectRound(storage, 2), kItems + 1);
    setRound(storage, 3);
    storage.commit();
    ASSERT_EQ(storage.close(), 1);
  }
  OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(expectRound(storage, 3), kItems + 1);
  ASSERT_EQ(storage.close(), 1);
}

TEST(LogUpgrade, TheWordSumFixtureNeedsItsLog) {
  Vexil::Testing::TempDir dir("odblogup");
  const std::string folder = copyFixture(dir, "crashed-0200");
  std::filesystem::remove(folder + "/LOGS/CURRENT.LOG");
  OdbStorage storage(storeIn(folder), kMaxSize, true, 8);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(countAtRound(storage, 1), kItems + 1);
  ASSERT_EQ(storage.close(), 1);
}

}  // namespace log_upgrade_tests
