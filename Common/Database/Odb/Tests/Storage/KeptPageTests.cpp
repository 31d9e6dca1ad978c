// Pages a commit wrote stay writable for the next transaction, with their
// before-images taken right after the commit: writing them again costs no
// fault, a page left unchanged is protected again at the next commit
// without a write or a log record, and rollback and crash recovery treat
// the written ones like any other changed page.
#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <ostream>
#include <string>
#include <vector>

#include "CrashChild.h"
#include "StorageTestSupport.h"
#include "_MapFile.h"
#include "_OdbStorageHeap.h"
#include "_OdbStorageImp.h"
#include "_OdbStorageLog.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace kept_page_tests {

using namespace StorageTest;

namespace {

constexpr int kPages = 4;

std::atomic<int> gFaults{0};
void countFault(void*, void*) { gFaults.fetch_add(1); }

// Counts the write faults of map files while it lives.
struct FaultCounter {
  FaultCounter() {
    gFaults.store(0);
    MapFile::setWriteFaultObserver(&countFault, nullptr);
  }
  ~FaultCounter() { MapFile::setWriteFaultObserver(nullptr, nullptr); }
  int faults() const { return gFaults.load(); }
};

// A storage whose first kPages data pages that hold items each have one
// chosen item; the creating commit leaves them kept.
struct KeptStorage {
  explicit KeptStorage(const TempDir& dir) : storage(dir.storagePath(), kMaxSize, true, kLockBudget) {
    if (!storage.open()) ADD_FAILURE() << "open";
    for (int i = 0; i < 600; ++i) new (&storage) TestItem;
    ids = pickItems();
    for (std::uint32_t id : ids) item(id)->fValue = 1;
    storage.commit();
  }
  std::vector<std::uint32_t> pickItems() {
    std::vector<std::uint32_t> chosen;
    std::uint32_t lastPage = ~0u;
    for (std::uint32_t id = 1; chosen.size() < std::size_t(kPages) && id < 2000; ++id) {
      auto* it = dynamic_cast<TestItem*>(storage.getObject(id));
      if (!it) continue;
      const std::uint32_t page = pageOf(it);
      // Items at a page's start may straddle two pages: take one inside.
      if (page == lastPage || pageOf(reinterpret_cast<char*>(it) + sizeof(TestItem) - 1) != page) continue;
      lastPage = page;
      chosen.push_back(id);
    }
    if (chosen.size() != std::size_t(kPages)) ADD_FAILURE() << "not enough pages with items";
    return chosen;
  }
  TestItem* item(std::uint32_t id) { return static_cast<TestItem*>(storage.getObject(id)); }
  std::uint32_t pageOf(const void* p) {
    return storage.imp()->heap().offsetOf(p) / storage.imp()->baseFile().getPageSize();
  }
  std::uint32_t page(int i) { return pageOf(item(ids[std::size_t(i)])); }
  MapFile& file() { return storage.imp()->baseFile(); }
  OdbPageLog& log() { return storage.imp()->pageLog(); }

  OdbStorage storage;
  std::vector<std::uint32_t> ids;
};

// A store that comes after a commit copied a kept page (as another
// thread's may, before the page's image is taken) belongs to the next
// transaction: the next commit writes it.
TEST(KeptPageImages, AStoreAfterTheCommitsCopyIsCommittedByTheNextCommit) {
  TempDir dir;
  std::uint32_t id = 0;
  {
    KeptStorage s(dir);
    id = s.ids[0];
    s.item(id)->fValue = 2;
    struct Store {
      KeptStorage* s;
      std::uint32_t id;
      bool kept = false;
    } store{&s, id};
    OdbPageLog::setAfterPageWritesHook(
        [](void* user) {
          auto& st = *static_cast<Store*>(user);
          // Only a kept page is writable here; a fault would wait for the commit.
          st.kept = st.s->file().isKeptPage(st.s->pageOf(st.s->item(st.id)));
          if (st.kept) st.s->item(st.id)->fValue = 3;
        },
        &store);
    EXPECT_EQ(s.storage.commit(), 1);
    OdbPageLog::setAfterPageWritesHook(nullptr, nullptr);
    ASSERT_TRUE(store.kept);
    EXPECT_EQ(s.storage.commit(), 1);
    ASSERT_EQ(s.storage.close(), 1);
  }
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  EXPECT_EQ(static_cast<TestItem*>(storage.getObject(id))->fValue, 3u);
}

struct KeptCase {
  const char* name;
  unsigned written;   // bit i: the item on page i gets a new value
  unsigned restored;  // bit i: ... and then its old one again
  bool batch;         // the images go to the log before the commit
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

class KeptPageWrites : public ::testing::TestWithParam<KeptCase> {};

TEST_P(KeptPageWrites, OnlyChangedPagesAreLoggedWrittenAndKeptAgain) {
  const KeptCase& c = GetParam();
  const unsigned changed = c.written & ~c.restored;
  const int changedCount = int(std::bitset<kPages>(changed).count());
  TempDir dir;
  std::vector<std::uint32_t> ids;
  {
    KeptStorage s(dir);
    ids = s.ids;
    for (int i = 0; i < kPages; ++i) ASSERT_TRUE(s.file().isKeptPage(s.page(i))) << i;
    {
      FaultCounter counter;
      for (int i = 0; i < kPages; ++i)
        if (c.written >> i & 1) s.item(s.ids[std::size_t(i)])->fValue = 2;
      for (int i = 0; i < kPages; ++i)
        if (c.restored >> i & 1) s.item(s.ids[std::size_t(i)])->fValue = 1;
      EXPECT_EQ(counter.faults(), 0);
    }
    if (c.batch) {
      // Then the file tells which pages are unchanged.
      ASSERT_TRUE(s.log().flushLogBuffer());
      EXPECT_EQ(s.log().waitingPages(), 0u);
    } else {
      EXPECT_EQ(s.log().waitingPages(), std::uint32_t(changedCount));
      for (int i = 0; i < kPages; ++i)
        EXPECT_EQ(s.log().modifiedPages(OdbPageLog::kDataFile).test(s.page(i)), bool(changed >> i & 1)) << i;
    }

    // The commit gets room for the changed pages only: one more page write
    // would fail it.
    MapFile::setFailAfterPageWrites(changedCount);
    EXPECT_EQ(s.storage.commit(), 1);
    MapFile::setFailAfterPageWrites(-1);

    for (int i = 0; i < kPages; ++i) {
      const bool again = changed >> i & 1;
      EXPECT_EQ(s.file().isKeptPage(s.page(i)), again) << i;
      EXPECT_EQ(s.file().isDirtyPage(s.page(i)), again) << i;
      // A page given back to the fault path faults at its next write.
      FaultCounter counter;
      s.item(s.ids[std::size_t(i)])->fValue += 10;
      EXPECT_EQ(counter.faults(), again ? 0 : 1) << i;
    }
    EXPECT_EQ(s.storage.commit(), 1);
    EXPECT_EQ(s.storage.close(), 1);
  }
  OdbStorage reopened(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(reopened.open());
  EXPECT_TRUE(reopened.imp()->checkStorageIntegrity(true));
  for (int i = 0; i < kPages; ++i)
    EXPECT_EQ(static_cast<TestItem*>(reopened.getObject(ids[std::size_t(i)]))->fValue, (changed >> i & 1) ? 12u : 11u)
        << i;
}

INSTANTIATE_TEST_SUITE_P(Table, KeptPageWrites,
                         ::testing::Values(KeptCase{"AllWritten", 0b1111, 0, false},
                                           KeptCase{"NoneWritten", 0, 0, false},
                                           KeptCase{"FirstLeftAlone", 0b1110, 0, false},
                                           KeptCase{"OnlyTheLast", 0b1000, 0, false},
                                           KeptCase{"WrittenBackToTheCommittedBytes", 0b0111, 0b0101, false},
                                           KeptCase{"ImagesInTheLogNoneWritten", 0, 0, true},
                                           KeptCase{"ImagesInTheLogSecondLeftAlone", 0b1101, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeptPages, RollbackRestoresThemAndGivesThemBackToTheFaultPath) {
  TempDir dir;
  KeptStorage s(dir);
  for (std::uint32_t id : s.ids) s.item(id)->fValue = 5;
  ASSERT_TRUE(s.storage.rollback());
  for (int i = 0; i < kPages; ++i) {
    EXPECT_EQ(s.item(s.ids[std::size_t(i)])->fValue, 1u) << i;
    EXPECT_FALSE(s.file().isKeptPage(s.page(i))) << i;
    EXPECT_FALSE(s.file().isDirtyPage(s.page(i))) << i;
  }
  FaultCounter counter;
  s.item(s.ids[0])->fValue = 6;
  EXPECT_EQ(counter.faults(), 1);
  EXPECT_EQ(s.storage.commit(), 1);
  EXPECT_EQ(s.item(s.ids[0])->fValue, 6u);
}

// A child commits a round that writes every chosen page, then a round that
// leaves the second kept page alone (its record leaves the queue between
// the others) and dies at a commit step. The reopened storage holds one
// round exactly.
struct CrashCase {
  const char* name;
  OdbPageLog::CrashStep step;
  int pagesWritten;  // page writes before a failing one; negative: none fails
  bool committed;    // the second round passed its commit point
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class KeptPageCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(KeptPageCrash, ReopenYieldsExactlyOneRound) {
  const CrashCase& c = GetParam();
  TempDir dir;
  std::vector<std::uint32_t> ids;
  {
    KeptStorage s(dir);
    ids = s.ids;
    ASSERT_EQ(s.storage.close(), 1);
  }
  const int code = OdbTest::runInChild([&] {
    OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
    if (!storage.open()) return 2;
    const auto item = [&](int i) { return static_cast<TestItem*>(storage.getObject(ids[std::size_t(i)])); };
    for (int i = 0; i < kPages; ++i) item(i)->fValue = 2;
    storage.commit();
    if (!storage.imp()->baseFile().isKeptPage(storage.imp()->heap().offsetOf(item(1)) / 4096)) return 4;
    for (int i = 0; i < kPages; ++i)
      if (i != 1) item(i)->fValue = 3;
    OdbPageLog::setCrashByKill(false);
    if (c.pagesWritten >= 0) MapFile::setFailAfterPageWrites(c.pagesWritten);
    OdbPageLog::setCrashPoint(c.step);
    storage.commit();
    return 5;
  });
  ASSERT_EQ(code, OdbPageLog::kCrashExitCode);

  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  EXPECT_TRUE(storage.imp()->checkStorageIntegrity(true));
  for (int i = 0; i < kPages; ++i) {
    const std::uint32_t expected = i == 1 ? 2u : c.committed ? 3u : 2u;
    EXPECT_EQ(static_cast<TestItem*>(storage.getObject(ids[std::size_t(i)]))->fValue, expected) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, KeptPageCrash,
    ::testing::Values(CrashCase{"BeforeLogWrite", OdbPageLog::kCrashBeforeLogWrite, -1, false},
                      CrashCase{"AfterLogFlush", OdbPageLog::kCrashAfterLogFlush, -1, true},
                      CrashCase{"BetweenPageWrites", OdbPageLog::kCrashOnFlushFailure, 2, true},
                      CrashCase{"BeforeTruncate", OdbPageLog::kCrashBeforeTruncate, -1, true},
                      CrashCase{"AfterTruncate", OdbPageLog::kCrashAfterTruncate, -1, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace kept_page_tests
