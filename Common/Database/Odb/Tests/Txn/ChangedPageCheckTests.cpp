// The commit's check of the changed pages: damage on a changed page, or in
// what links a changed page to the rest of the heap, stops the commit as the
// full check would; damage on a page the transaction left alone is found by
// the full check only; random work never trips either check.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tests/Support/CapturingTracer.h"
#include "TxnTestSupport.h"
#include "_OdbCheck.h"
#include "_OdbStorageLog.h"
#include "_assert.h"

using namespace TxnTest;
using Vexil::Debug::ExAssertFailed;
using Vexil::Testing::CapturingTracer;

namespace {

constexpr std::uint32_t kRawSize = 1500;  // three heap pages
constexpr std::uint32_t kKeepSize = 700;  // two heap pages

// A committed heap over many file pages: items, special items with every
// third one freed (a long chain of 64-byte pieces), and big raw blocks of
// which every other one is freed (free big blocks kept apart by used ones).
class Heap {
public:
  Heap() {
    storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, true, kLockBudget);
    if (!storage->open()) throw std::runtime_error("open failed");
    for (int i = 0; i < 300; ++i) {
      auto* item = new (storage.get()) TestItem;
      item->fValue = std::uint32_t(i);
      items.push_back(item);
      specials.push_back(new (storage.get()) TestSpecialItem);
    }
    for (std::size_t i = 0; i < specials.size(); i += 3) {
      delete specials[i];
      specials[i] = nullptr;
    }
    for (int i = 0; i < 6; ++i) {
      raws.push_back(storage->allocateRawData(kRawSize));
      keeps.push_back(storage->allocateRawData(kKeepSize));
    }
    bigger = storage->allocateRawData(9000);
    for (std::size_t i = 0; i < raws.size(); i += 2) storage->freeRawData(raws[i]);
    if (!storage->commit()) throw std::runtime_error("commit failed");
  }

  OdbStorageImp& imp() { return *storage->imp(); }
  OdbStorageHeader* header() { return imp().header(); }
  char* base() { return reinterpret_cast<char*>(header()); }
  BlockHdr* blockOf(const void* body) { return imp().heap().findBlock(body); }
  std::uint32_t offsetOf(const void* p) { return imp().heap().offsetOf(p); }
  FreeBlockHdr* freeAt(std::uint32_t offset) { return reinterpret_cast<FreeBlockHdr*>(base() + offset); }
  FreeBlockHdr* freed(std::size_t rawIndex) { return reinterpret_cast<FreeBlockHdr*>(blockOf(raws[rawIndex])); }
  // The chain of the 64-byte pieces the freed special items left.
  ARef<BlockHdr>& specialChain() { return header()->pieceChains[OdbStorageHeap::chainNoFor(64)]; }
  FreeBlockHdr* specialHead() { return reinterpret_cast<FreeBlockHdr*>(specialChain().get()); }
  bool pageChanged(const void* p) {
    return imp().pageLog().modifiedPages(OdbPageLog::kDataFile).test(offsetOf(p) / imp().baseFile().getPageSize());
  }
  TestSpecialItem* liveSpecial() {
    for (TestSpecialItem* s : specials)
      if (s) return s;
    throw std::runtime_error("no special item");
  }

  TempDir dir;
  std::unique_ptr<OdbStorage> storage;
  std::vector<TestItem*> items;
  std::vector<TestSpecialItem*> specials;
  std::vector<void*> raws;
  std::vector<void*> keeps;
  void* bigger = nullptr;
};

struct Damage {
  const char* name;
  // The line the full check writes, and the one the commit's check writes.
  const char* fullLine;
  const char* fastLine;
  std::function<void(Heap&)> apply;
};

void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

const std::vector<Damage>& damages() {
  static const std::vector<Damage> table = {
      {"UsedBlockOverlapsTheNextBlock", "CHK: Page Map corrupted. Page:", "CHK: Page Map corrupted. Page:",
       [](Heap& h) { h.blockOf(h.keeps[1])->size = kRawSize; }},
      {"ObjectWithTheClassIdOfAnotherClass", "CHK: Invalid size of object (", "CHK: Invalid size of object (",
       [](Heap& h) { h.blockOf(h.items[20])->cid = h.blockOf(h.liveSpecial())->cid; }},
      {"ObjectOverwrittenByRawData", "CHK: Illegal Id map entry: ", "CHK: Illegal Id map entry: ",
       [](Heap& h) { h.blockOf(h.items[30])->cid = scRawDataCid; }},
      {"PieceLinkedIntoAUsedBlock", "CHK: Invalid CID of free block ", "CHK: Invalid Next pointer in free block ",
       [](Heap& h) { h.specialHead()->next = h.offsetOf(h.blockOf(h.items[40])); }},
      {"PieceDroppedFromItsChain", "CHK: Count of free piecies (size 64)", "CHK: Free piece ",
       [](Heap& h) {
         // Only the header changes; the dropped piece's page does not.
         h.specialChain().set(h.freeAt(h.specialHead()->next));
       }},
      {"PieceLinkSkipsPartOfTheChain", "CHK: Count of free piecies (size 64)", "CHK: Free piece ",
       [](Heap& h) {
         FreeBlockHdr* head = h.specialHead();
         FreeBlockHdr* second = h.freeAt(head->next);
         head->next = h.freeAt(second->next)->next;
       }},
      {"PieceChainClosedIntoALoop", "CHK: Count of free piecies (size 64)", "CHK: Chain of 64 sized piecies loops",
       [](Heap& h) {
         // Head and second point at each other; the chain goes on from the
         // third piece, so every piece is still linked once.
         FreeBlockHdr* head = h.specialHead();
         FreeBlockHdr* second = h.freeAt(head->next);
         const std::uint32_t third = second->next;
         const std::uint32_t headOffset = h.offsetOf(head);
         second->next = headOffset;
         h.specialChain().set(h.freeAt(third));
       }},
      {"FreePieceOverAnObject", "CHK: Illegal Id map entry: ", "CHK: Illegal Id map entry: ",
       [](Heap& h) {
         // An item's place joins the chain while its id still leads there.
         BlockHdr* block = h.blockOf(h.items[50]);
         auto* piece = reinterpret_cast<FreeBlockHdr*>(block);
         const std::uint32_t pieceSize = OdbStorageHeap::classSizeFor(block->size + sizeof(BlockHdr));
         ARef<BlockHdr>& chain = h.header()->pieceChains[OdbStorageHeap::chainNoFor(pieceSize)];
         *piece = FreeBlockHdr{scFreeBlock, 0, pieceSize, chain ? h.offsetOf(chain.get()) : 0, 0};
         chain.set(piece);
       }},
      {"FreeBigBlockLeftOutOfTheChain", "CHK: Find lost free block:", "CHK: Free block (",
       [](Heap& h) {
         FreeBlockHdr* first = h.freed(0);
         FreeBlockHdr* third = h.freed(4);
         ASSERT_EQ(first->next, h.offsetOf(h.freed(2)));
         first->next = h.offsetOf(third);
         third->prev = h.offsetOf(first);
       }},
      {"FreeBigBlockInACircleOfItsOwn", "CHK: Find lost free block:", "CHK: Free chain is damaged! Free block ",
       [](Heap& h) {
         FreeBlockHdr* first = h.freed(0);
         FreeBlockHdr* second = h.freed(2);
         FreeBlockHdr* third = h.freed(4);
         first->next = h.offsetOf(third);
         third->prev = h.offsetOf(first);
         second->next = second->prev = h.offsetOf(second);
       }},
      {"ContinuationBitOfAnUntouchedPageCleared", "CHK: Page Map corrupted. Page:", "CHK: Page Map corrupted. Page:",
       [](Heap& h) {
         const std::uint32_t page = h.offsetOf(h.blockOf(h.bigger)) / heapPageSize + 12;
         std::uint8_t* map = h.header()->pageMap.get();
         map[page / 8] = static_cast<std::uint8_t>(map[page / 8] & ~(1u << (page % 8)));
         ASSERT_FALSE(h.pageChanged(h.base() + page * heapPageSize));
       }},
      {"DamageInPagesTheHeapGrewInto", "CHK: Block(", "CHK: Block(",
       [](Heap& h) {
         // The first block reaches from the old end into the new pages, the
         // second lies wholly in them.
         ASSERT_NE(h.storage->allocateRawData(600000), nullptr);
         void* grown = h.storage->allocateRawData(3000);
         ASSERT_NE(grown, nullptr);
         BlockHdr* block = h.blockOf(grown);
         // Fresh pages take writes without a fault: the page log never sees
         // them.
         ASSERT_FALSE(h.pageChanged(block));
         block->reserved = 1;
       }},
  };
  return table;
}

class ChangedPageDamage : public ::testing::TestWithParam<Damage> {};

TEST_P(ChangedPageDamage, StopsTheCommitAsTheFullCheckWould) {
  const Damage& d = GetParam();
  Heap h;
  ASSERT_GE(h.specialHead() ? 1 : 0, 1);
  const std::string dataFile = h.dir.file("store.odb");
  const std::vector<unsigned char> onDisk = readFileBytes(dataFile);

  d.apply(h);
  if (::testing::Test::HasFatalFailure()) return;
  {
    CapturingTracer tracer({"_OdbStorageImp"});
    EXPECT_FALSE(h.imp().checkStorageIntegrity(true));
    EXPECT_TRUE(tracer.hasLineStarting(d.fullLine)) << tracer.text();
    tracer.lines.clear();
    EXPECT_FALSE(h.imp().checkStorageIntegrityFast());
    EXPECT_TRUE(tracer.hasLineStarting(d.fastLine)) << tracer.text();
    // Judged from the changed pages, not by falling back to the whole heap.
    EXPECT_FALSE(tracer.hasLineStarting("FAST CHK: the committed pages cannot")) << tracer.text();
    EXPECT_THROW(h.storage->commit(), ExAssertFailed);
  }
  EXPECT_EQ(readFileBytes(dataFile), onDisk);

  ASSERT_TRUE(h.storage->rollback());
  EXPECT_TRUE(h.imp().checkStorageIntegrity(true));
  h.items[1]->fValue = 77;
  EXPECT_EQ(h.storage->commit(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedPageDamage, ::testing::ValuesIn(damages()),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST(ChangedPageCheck, DamageOnAnUntouchedPageIsLeftToTheFullCheck) {
  std::unique_ptr<Heap> h = std::make_unique<Heap>();
  const std::uint32_t pageSize = h->imp().baseFile().getPageSize();
  const std::uint32_t damaged = h->offsetOf(h->blockOf(h->items[0]));
  const std::uint32_t changed = h->offsetOf(h->blockOf(h->items.back()));
  ASSERT_NE(damaged / pageSize, changed / pageSize);
  const std::uint32_t itemId = h->items.back()->getId();
  const std::string dataFile = h->dir.file("store.odb");
  ASSERT_EQ(h->storage->close(), 1);

  // Reopened in this process, the storage reads its pages from the file
  // until it writes them: damage written to the file shows through.
  h->storage = std::make_unique<OdbStorage>(h->dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(h->storage->open());
  ASSERT_EQ(h->imp().pageLog().modifiedPages(OdbPageLog::kDataFile).count(), 0u);
  const int fd = ::open(dataFile.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::uint16_t badCid = scReleasedCid;
  ASSERT_EQ(::pwrite(fd, &badCid, sizeof badCid, damaged), ssize_t(sizeof badCid));
  ::close(fd);
  ASSERT_EQ(reinterpret_cast<BlockHdr*>(h->base() + damaged)->cid, scReleasedCid);

  static_cast<TestItem*>(h->storage->getWriteableObject(itemId))->fValue = 5;
  EXPECT_TRUE(h->imp().checkStorageIntegrityFast());
  EXPECT_EQ(h->storage->commit(), 1);
  CapturingTracer tracer({"_OdbStorageImp"});
  EXPECT_FALSE(h->imp().checkStorageIntegrity(true));
  EXPECT_TRUE(tracer.hasLineStarting("CHK: Invalid class id of block ")) << tracer.text();
}

// A big block grown over the next page, page map and all: only the block's
// header and the page map are written, the page it swallowed is not.
TEST(ChangedPageCheck, AnObjectSwallowedByAGrownBlockStopsTheCommit) {
  Heap h;
  void* big = h.storage->allocateRawData(9000);
  auto* item = new (h.storage.get()) CountedItem;  // a new piece class: a fresh page
  ASSERT_EQ(h.storage->commit(), 1);
  BlockHdr* bigBlock = h.blockOf(big);
  const std::uint32_t itemPage = h.offsetOf(h.blockOf(item)) / heapPageSize;
  ASSERT_EQ(std::uint64_t(itemPage) * heapPageSize, h.offsetOf(bigBlock) + OdbStorageHeap::grossSize(bigBlock));

  bigBlock->size += heapPageSize;
  std::uint8_t* map = h.header()->pageMap.get();
  map[itemPage / 8] = static_cast<std::uint8_t>(map[itemPage / 8] | (1u << (itemPage % 8)));
  ASSERT_FALSE(h.pageChanged(h.base() + itemPage * heapPageSize));

  CapturingTracer tracer({"_OdbStorageImp"});
  EXPECT_FALSE(h.imp().checkStorageIntegrity(true));
  EXPECT_TRUE(tracer.hasLineStarting("CHK: Id map entry(")) << tracer.text();
  tracer.lines.clear();
  EXPECT_FALSE(h.imp().checkStorageIntegrityFast());
  EXPECT_TRUE(tracer.hasLineStarting("CHK: Id map entry(")) << tracer.text();
  EXPECT_FALSE(tracer.hasLineStarting("FAST CHK: the committed pages cannot")) << tracer.text();
  EXPECT_THROW(h.storage->commit(), ExAssertFailed);
  ASSERT_TRUE(h.storage->rollback());
  EXPECT_TRUE(h.imp().checkStorageIntegrity(true));
}

// A transaction over more pages than the page log keeps in memory: the
// committed images of the first pages come from the file.
TEST(ChangedPageCheck, ImagesBeyondTheLogsMemoryComeFromTheFile) {
  TempDir dir;
  OdbStorage storage(dir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  std::vector<TestItem*> items;
  for (int i = 0; i < 20000; ++i) items.push_back(new (&storage) TestItem);
  ASSERT_EQ(storage.commit(), 1);
  OdbStorageImp& imp = *storage.imp();
  const std::uint32_t pageSize = imp.baseFile().getPageSize();
  const auto pageOf = [&](const void* p) { return imp.heap().offsetOf(p) / pageSize; };
  ASSERT_GT(pageOf(items.back()) - pageOf(items.front()), OdbPageLog::kDefaultBatchPages + 8);

  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "clean");
    for (TestItem* item : items) item->fValue += 1;
    ASSERT_LT(imp.pageLog().waitingPages(), imp.pageLog().modifiedPages(OdbPageLog::kDataFile).count());
    if (!damaged) {
      EXPECT_TRUE(imp.checkStorageIntegrityFast());
      EXPECT_EQ(storage.commit(), 1);
      continue;
    }
    // Only the committed image says an object was here.
    imp.heap().findBlock(items.front())->cid = scRawDataCid;
    CapturingTracer tracer({"_OdbStorageImp"});
    EXPECT_FALSE(imp.checkStorageIntegrityFast());
    EXPECT_TRUE(tracer.hasLineStarting("CHK: Illegal Id map entry: ")) << tracer.text();
    EXPECT_THROW(storage.commit(), ExAssertFailed);
    ASSERT_TRUE(storage.rollback());
  }
  EXPECT_TRUE(imp.checkStorageIntegrity(true));
}

// Allocations, frees and resizes of every size, committed or rolled back:
// the commit's check never refuses sound work, and the full check agrees.
TEST(ChangedPageCheck, RandomWorkPassesBothChecks) {
  for (bool slave : {true, false}) {
    SCOPED_TRACE(slave ? "slave" : "master");
    TempDir dir;
    OdbStorage storage(dir.storagePath(), kMaxSize, slave, kLockBudget);
    ASSERT_TRUE(storage.open());
    std::mt19937 random(slave ? 7 : 11);
    std::vector<std::uint32_t> objects;
    std::vector<void*> raws;
    CapturingTracer tracer({"_OdbStorageImp"});
    for (int round = 0; round < 120; ++round) {
      const std::vector<std::uint32_t> committedObjects = objects;
      const std::vector<void*> committedRaws = raws;
      const int steps = 1 + int(random() % 40);
      for (int step = 0; step < steps; ++step) {
        switch (random() % 6) {
          case 0:
            objects.push_back((new (&storage) TestItem)->getId());
            break;
          case 1:
            objects.push_back((new (&storage) TestSpecialItem)->getId());
            break;
          case 2:
            if (!objects.empty()) {
              const std::size_t i = random() % objects.size();
              delete storage.getWriteableObject(objects[i]);
              objects.erase(objects.begin() + std::ptrdiff_t(i));
            }
            break;
          case 3: {
            // Pieces of every class, big blocks of one page up to several.
            const std::uint32_t size = random() % 2 ? 1 + random() % 248 : 249 + random() % 6000;
            raws.push_back(storage.allocateRawData(size));
            break;
          }
          case 4:
            if (!raws.empty()) {
              const std::size_t i = random() % raws.size();
              storage.freeRawData(raws[i]);
              raws.erase(raws.begin() + std::ptrdiff_t(i));
            }
            break;
          default:
            if (!objects.empty())
              static_cast<TestItem*>(storage.getWriteableObject(objects[random() % objects.size()]))->fValue =
                  std::uint32_t(round);
            break;
        }
      }
      ASSERT_TRUE(storage.imp()->checkStorageIntegrityFast()) << "round " << round << "\n" << tracer.text();
      if (random() % 5 == 0) {
        ASSERT_TRUE(storage.rollback());
        objects = committedObjects;
        raws = committedRaws;
      } else {
        ASSERT_EQ(storage.commit(), 1) << "round " << round;
      }
      if (round % 10 == 9) {
        ASSERT_TRUE(storage.imp()->checkStorageIntegrity(true)) << "round " << round;
      }
    }
    EXPECT_FALSE(tracer.hasLineStarting("FAST CHK: the committed pages cannot")) << tracer.text();
    ASSERT_EQ(storage.close(), 1);
  }
}

}  // namespace

// Another thread's first write to a page the transaction left alone (an
// object it holds locked) may land while the commit's check runs: the check
// measures the pages changed when it began, and the write is still tracked.
TEST(ChangedPageCheck, AFirstWriteDuringTheCheckLeavesItsMeasureAlone) {
  Heap h;
  FreeBlockHdr* oldHead = h.specialHead();
  TestSpecialItem* freedNow = nullptr;
  for (TestSpecialItem*& s : h.specials) {
    const std::uint32_t pageSize = h.imp().baseFile().getPageSize();
    if (s && h.offsetOf(h.blockOf(s)) / pageSize != h.offsetOf(oldHead) / pageSize) {
      freedNow = s;
      s = nullptr;
      break;
    }
  }
  ASSERT_NE(freedNow, nullptr);
  // The freed piece heads the chain and links the old head, whose page
  // stays unchanged.
  delete freedNow;
  ASSERT_EQ(h.freeAt(h.specialHead()->next), oldHead);
  ASSERT_FALSE(h.pageChanged(oldHead));

  struct Write {
    Heap* heap;
    FreeBlockHdr* page;
    int calls = 0;
  } write{&h, oldHead};
  OdbStorageChecker::setChainHeadsObserver(
      [](void* user) {
        auto* w = static_cast<Write*>(user);
        ++w->calls;
        // The same value: nothing changes but the page's first write.
        auto* byte = reinterpret_cast<volatile std::uint8_t*>(w->page) + sizeof(FreeBlockHdr);
        *byte = *byte;
      },
      &write);
  CapturingTracer tracer({"_OdbStorageImp"});
  const bool sound = h.imp().checkStorageIntegrityFast();
  OdbStorageChecker::setChainHeadsObserver(nullptr, nullptr);
  EXPECT_EQ(write.calls, 1);
  EXPECT_TRUE(sound) << tracer.text();
  EXPECT_TRUE(h.pageChanged(oldHead));
  EXPECT_EQ(h.storage->commit(), 1);
  EXPECT_TRUE(h.imp().checkStorageIntegrity(true));
}
