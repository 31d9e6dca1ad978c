// A storage past the size its data file was first mapped at: commits go on
// far beyond it in one run (and the id maps grow too), a rollback takes the
// growth back, a process killed in a growing commit reopens at the last
// committed state, and a true limit (the size limit, or another range right
// after the file) is told in words that name the database.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>
#include <string>

#include "StorageTestSupport.h"
#include "_Arena.h"
#include "_MapFile.h"
#include "_OdbIdManager.h"
#include "_OdbException.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

namespace storage_growth_tests {

using namespace StorageTest;

namespace {

constexpr std::uint32_t kSlot = VIRTUAL_ALLOCATION_GRANULARITY;
// The first mapping of every storage here: one slot.
constexpr std::uint32_t kFirstMapping = kSlot;
constexpr std::uint32_t kBlock = 768 * 1024;

// A round: a raw block filled with the round's byte, and an item naming it
// at the head of the chain under the named root "last".
void addRound(OdbStorage& storage, std::uint32_t round) {
  auto* block = static_cast<char*>(storage.allocateRawData(kBlock));
  std::memset(block, int(round & 0xFF), kBlock);
  auto* item = new (&storage) TestItem;
  item->fValue = round;
  item->fWide = storage.imp()->heap().offsetOf(block);
  item->fNext = static_cast<TestItem*>(storage.getNamedRoot("last"));
  storage.setNamedRoot("last", item);
}

// The rounds the chain holds, 0 when one of them is not whole.
std::uint32_t wholeRounds(OdbStorage& storage) {
  std::uint32_t expected = 0;
  auto* item = static_cast<TestItem*>(storage.getNamedRoot("last"));
  if (item) expected = item->fValue;
  const char* base = static_cast<const char*>(storage.imp()->baseFile().getBase());
  for (std::uint32_t round = expected; item; item = item->fNext.get(), --round) {
    if (item->fValue != round) return 0;
    const char* block = base + item->fWide;
    for (std::uint32_t i = 0; i < kBlock; i += 4096)
      if (static_cast<unsigned char>(block[i]) != (round & 0xFF)) return 0;
  }
  return expected;
}

enum KillKind : int { kAtWriteFault = 0, kBetweenPageWrites, kAfterLogFlush, kBeforeTruncate };

std::atomic<int> gFaultsLeft{-1};

void killAtFault(void*, void*) {
  if (gFaultsLeft.fetch_sub(1) == 1) ::kill(::getpid(), SIGKILL);
}

// Argument "<rounds> <kind> <n>": rounds commit one after another, each
// growing the data file; the last one dies at the kind's point.
int growUntilKilled(const std::string& folder, const std::string& argument) {
  std::istringstream in(argument);
  std::uint32_t rounds = 1;
  int kind = 0, n = 1;
  in >> rounds >> kind >> n;
  OdbStorage storage(Vexil::String::String((folder + "/store").c_str()), kFirstMapping, true, kLockBudget);
  if (!storage.open()) return 2;
  std::uint32_t round = wholeRounds(storage);
  for (std::uint32_t r = 1; r <= rounds; ++r) {
    const bool last = r == rounds;
    if (last && kind == kAtWriteFault) {
      storage.imp()->baseFile().setKeepPages(0);
      gFaultsLeft.store(n);
      MapFile::setWriteFaultObserver(&killAtFault, nullptr);
    }
    addRound(storage, ++round);
    if (last && kind == kBetweenPageWrites) {
      MapFile::setFailAfterPageWrites(n);
      OdbPageLog::setCrashPoint(OdbPageLog::kCrashOnFlushFailure);
    }
    if (last && kind == kAfterLogFlush) OdbPageLog::setCrashPoint(OdbPageLog::kCrashAfterLogFlush);
    if (last && kind == kBeforeTruncate) OdbPageLog::setCrashPoint(OdbPageLog::kCrashBeforeTruncate);
    storage.commit();
    recordRound(folder, round);
  }
  return 10;  // the kill point was not reached
}
ChildScenarioRegistration growKillScenario("grow-until-killed", &growUntilKilled);

}  // namespace

TEST(StorageGrowth, CommitsGoOnFarPastTheFirstMappingAndReopen) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  const MapFile& data = storage.imp()->baseFile();
  char* const base = static_cast<char*>(data.getBase());
  constexpr std::uint32_t kRounds = 12;
  for (std::uint32_t round = 1; round <= kRounds; ++round) {
    addRound(storage, round);
    ASSERT_EQ(storage.commit(), 1);
  }
  EXPECT_EQ(data.getBase(), base);
  EXPECT_GT(data.getSize(), 8 * kFirstMapping);
  // Objects in the grown range resolve their references through the
  // storage map as any other.
  auto* newest = static_cast<TestItem*>(storage.getNamedRoot("last"));
  ASSERT_GT(static_cast<char*>(static_cast<void*>(newest)) - base, std::ptrdiff_t(kFirstMapping));
  EXPECT_EQ(StorageMap::findStorage(newest), &storage);
  EXPECT_EQ(newest->fNext->fValue, kRounds - 1);
  EXPECT_EQ(wholeRounds(storage), kRounds);
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
  ASSERT_EQ(storage.close(), 1);

  OdbStorage again(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(again.open());
  EXPECT_EQ(wholeRounds(again), kRounds);
  EXPECT_TRUE(again.imp()->checkStorageIntegrity(true));
}

TEST(StorageGrowth, IdMapsGrowWithManyObjects) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  MapFile* local = storage.imp()->idManager().getLocalMap();
  ASSERT_NE(local, nullptr);
  const std::uint32_t firstMapping = local->getMappedSize();
  std::uint32_t count = 0;
  TestItem* last = nullptr;
  while (local->getSize() <= firstMapping) {
    last = new (&storage) TestItem;
    last->fValue = ++count;
    ASSERT_LT(count, 10000000u);
  }
  storage.setNamedRoot("last", last);
  ASSERT_EQ(storage.commit(), 1);
  const std::uint32_t lastId = last->getId();
  ASSERT_EQ(storage.close(), 1);
  OdbStorage again(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(again.open());
  auto* found = static_cast<TestItem*>(again.findObject(lastId));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->fValue, count);
  EXPECT_TRUE(again.imp()->checkStorageIntegrity(true));
}

TEST(StorageGrowth, ARollbackTakesTheGrowthBack) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  addRound(storage, 1);
  ASSERT_EQ(storage.commit(), 1);
  const std::uint32_t committed = storage.imp()->heap().header()->fileSize;
  for (std::uint32_t round = 2; round < 8; ++round) addRound(storage, round);
  ASSERT_GT(storage.imp()->heap().header()->fileSize, committed);
  ASSERT_TRUE(storage.rollback());
  EXPECT_EQ(storage.imp()->heap().header()->fileSize, committed);
  EXPECT_EQ(wholeRounds(storage), 1u);
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
  // The grown range serves again.
  for (std::uint32_t round = 2; round < 8; ++round) addRound(storage, round);
  ASSERT_EQ(storage.commit(), 1);
  ASSERT_EQ(storage.close(), 1);
  OdbStorage again(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(again.open());
  EXPECT_EQ(wholeRounds(again), 7u);
}

TEST(StorageGrowth, AKilledGrowingCommitReopensAtTheLastCommittedRound) {
  TempDir dir;
  recordRound(dir.path(), 0);
  const struct Case {
    const char* name;
    int kind;
    int n;
    std::uint32_t rounds;
  } cases[] = {
      {"at a first write", kAtWriteFault, 5, 2},
      {"between page writes", kBetweenPageWrites, 100, 3},
      {"after the log sync", kAfterLogFlush, 0, 2},
      {"before the log is cut", kBeforeTruncate, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t before = recordedRound(dir.path());
    const std::string argument = std::to_string(c.rounds) + " " + std::to_string(c.kind) + " " + std::to_string(c.n);
    const int code = runChildScenario("grow-until-killed", dir.path(), argument);
    ASSERT_EQ(code, c.kind == kAtWriteFault ? 128 + SIGKILL : OdbPageLog::kCrashExitCode);
    ASSERT_EQ(recordedRound(dir.path()), before + c.rounds - 1);
    // A kill at a commit step comes after the commit point.
    const std::uint32_t expected = before + c.rounds - (c.kind == kAtWriteFault ? 1 : 0);
    OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    EXPECT_EQ(wholeRounds(storage), expected);
    ASSERT_EQ(storage.close(), 1);
    recordRound(dir.path(), expected);
  }
  EXPECT_GT(recordedRound(dir.path()), 6u);
}

TEST(StorageGrowth, TheSizeLimitIsToldInWordsAndTheStorageGoesOn) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  storage.setSizeLimit(4 * kSlot);
  ASSERT_TRUE(storage.open());
  Vexil::String::String why;
  EXPECT_TRUE(storage.hasRoomFor(2 * kSlot, why));
  std::uint32_t round = 0;
  try {
    for (;;) {
      addRound(storage, round + 1);
      ++round;
      ASSERT_LT(round, 8u);
    }
  } catch (const OdbStorageFullError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(dir.file("store.odb")), std::string::npos) << text;
    EXPECT_NE(text.find("the largest size its file format allows"), std::string::npos) << text;
    EXPECT_NE(text.find("Remove projects and other data you no longer need"), std::string::npos) << text;
  }
  ASSERT_GE(round, 3u);
  EXPECT_FALSE(storage.hasRoomFor(2 * kSlot, why));
  EXPECT_NE(std::string(why.c_str()).find("is full"), std::string::npos) << why.c_str();
  // What fit commits and reads back; freed room counts again.
  ASSERT_EQ(storage.commit(), 1);
  EXPECT_EQ(wholeRounds(storage), round);
  auto* newest = static_cast<TestItem*>(storage.getNamedRoot("last"));
  storage.freeRawData(static_cast<char*>(storage.imp()->baseFile().getBase()) + newest->fWide);
  storage.freeRawData(static_cast<char*>(storage.imp()->baseFile().getBase()) + newest->fNext->fWide);
  EXPECT_TRUE(storage.hasRoomFor(kBlock, why));
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
}

TEST(StorageGrowth, AnotherRangeRightAfterTheFileIsToldInWords) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  const MapFile& data = storage.imp()->baseFile();
  const ArenaAddr end = Arena::toAddr(data.getBase()) + data.getMappedSize();
  ASSERT_EQ(Arena::reserveSlots(end, kSlot), end);
  try {
    addRound(storage, 1);
    addRound(storage, 2);
    ADD_FAILURE() << "grew into the range after it";
  } catch (const OdbStorageFullError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(dir.file("store.odb")), std::string::npos) << text;
    EXPECT_NE(text.find("restart the program"), std::string::npos) << text;
  }
  Arena::releaseSlots(end, kSlot);
  addRound(storage, 2);
  ASSERT_EQ(storage.commit(), 1);
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
}

// A grown, cleanly closed data file damaged past its first mapping: cut back
// to the size it had before it grew, cut inside its growth, or the page of
// its newest object zeroed. The open refuses it as damage naming the file
// and the way out, and leaves it as it found it.
TEST(StorageGrowth, AGrownDataFileDamagedPastItsFirstMappingIsRefusedNamingIt) {
  enum Cut { kAtOldSize, kMidGrowth, kNewestPageZeroed };
  const struct Case {
    const char* name;
    Cut cut;
  } cases[] = {{"cut at the old size", kAtOldSize}, {"cut inside its growth", kMidGrowth},
               {"the newest block's first page zeroed", kNewestPageZeroed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::uint32_t oldSize = 0, newest = 0;
    {
      OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
      ASSERT_TRUE(storage.open());
      for (std::uint32_t round = 1; round <= 4; ++round) {
        addRound(storage, round);
        ASSERT_EQ(storage.commit(), 1);
        if (round == 1) oldSize = storage.imp()->baseFile().getSize();
      }
      // The newest round's block, whose head lies just before its bytes.
      newest = std::uint32_t(static_cast<TestItem*>(storage.getNamedRoot("last"))->fWide - 1);
      ASSERT_EQ(storage.close(), 1);
    }
    const std::string path = dir.file("store.odb");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const auto grown = std::uint64_t(st.st_size);
    ASSERT_LE(oldSize, kFirstMapping);
    ASSERT_GT(newest, kFirstMapping);
    ASSERT_GT(grown, 2u * kFirstMapping);
    if (c.cut == kNewestPageZeroed) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const std::string zeros(4096, '\0');
      EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), off_t(newest & ~4095u)), ssize_t(zeros.size()));
      ::close(fd);
    } else {
      ASSERT_EQ(::truncate(path.c_str(), off_t(c.cut == kAtOldSize ? oldSize : (oldSize + grown) / 2 + 100)), 0);
    }
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const auto damagedSize = std::uint64_t(st.st_size);

    OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
    const std::string message = damageRefusal(storage);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(std::uint64_t(st.st_size), damagedSize);
  }
}

// The same for a local id map grown past its first mapping: cut back to
// it, or its first page past it (ids in use) zeroed.
TEST(StorageGrowth, AGrownIdMapDamagedPastItsFirstMappingIsRefusedNamingIt) {
  const struct Case {
    const char* name;
    bool cut;
  } cases[] = {{"cut at its first mapping", true}, {"its first page past it zeroed", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::uint32_t firstMapping = 0;
    {
      OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
      ASSERT_TRUE(storage.open());
      MapFile* local = storage.imp()->idManager().getLocalMap();
      ASSERT_NE(local, nullptr);
      firstMapping = local->getMappedSize();
      TestItem* last = nullptr;
      for (std::uint32_t count = 1; local->getSize() <= firstMapping + 4096; ++count) {
        last = new (&storage) TestItem;
        last->fValue = count;
        ASSERT_LT(count, 10000000u);
      }
      storage.setNamedRoot("last", last);
      ASSERT_EQ(storage.commit(), 1);
      ASSERT_EQ(storage.close(), 1);
    }
    const std::string path = dir.file("store.lim");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(std::uint64_t(st.st_size), firstMapping);
    if (c.cut) {
      ASSERT_EQ(::truncate(path.c_str(), off_t(firstMapping)), 0);
    } else {
      const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      const std::string zeros(4096, '\0');
      EXPECT_EQ(::pwrite(fd, zeros.data(), zeros.size(), off_t(firstMapping)), ssize_t(zeros.size()));
      ::close(fd);
    }
    OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
    const std::string message = damageRefusal(storage);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("Restore the storage's folder from a backup"), std::string::npos) << message;
  }
}

// A real file system that fills while the data file grows: the commit that
// meets the full disk fails naming the file and the system's reason, and
// once the disk has room the next open holds every commit told done (the
// failed one whole or not at all) and grows on. Mounting needs root: a
// machine that does not allow it skips the test, saying so.
TEST(StorageGrowth, AFullDiskMetWhileGrowingIsToldAndEveryDoneCommitSurvives) {
  const struct Case {
    const char* name;
    const char* size;
    const char* file;  // the one that meets the full disk
  } cases[] = {{"the page log meets it", "size=3m", "LOGS/CURRENT.LOG"},
               {"past a checkpoint, the data file meets it", "size=12m", "store.odb"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    MountedTmpfs disk(dir.path(), c.size);
    if (!disk.why().empty()) GTEST_SKIP() << "Skipped: " << disk.why();
    std::uint32_t done = 0;
    std::string message;
    {
      OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
      ASSERT_TRUE(storage.open());
      try {
        for (;; ++done) {
          addRound(storage, done + 1);
          storage.commit();
          ASSERT_LT(done, 20u) << "the disk never filled";
        }
      } catch (const OdbExceptionBase& e) {
        message = e.what();
      }
      EXPECT_TRUE(storage.refusesCommits());
      EXPECT_EQ(storage.writeFailure(), ENOSPC);
      storage.rollbackAll();
      storage.close();
    }
    EXPECT_GT(done, 0u);
    EXPECT_NE(message.find(dir.file(c.file)), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(ENOSPC)), std::string::npos) << message;

    ASSERT_EQ(disk.remount(0, "size=32m"), "");
    OdbStorage storage(dir.storagePath(), kFirstMapping, true, kLockBudget);
    ASSERT_TRUE(storage.open());
    const std::uint32_t kept = wholeRounds(storage);
    EXPECT_TRUE(kept == done || kept == done + 1) << kept << " rounds, " << done << " told done";
    for (std::uint32_t round = kept + 1; round <= kept + 2; ++round) addRound(storage, round);
    ASSERT_EQ(storage.commit(), 1);
    EXPECT_EQ(wholeRounds(storage), kept + 2);
    EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
    ASSERT_EQ(storage.close(), 1);
  }
}

}  // namespace storage_growth_tests
