// The integrity checks: clean storages pass both checks; each injected
// corruption is reported by the full check and, with its page changed in
// the current transaction, by the fast check, with its "CHK:" line; a commit
// over a damaged heap fails before anything is written.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "Tests/Support/CapturingTracer.h"
#include "TxnTestSupport.h"
#include "_OdbIdManager.h"
#include "_OdbStorageLog.h"
#include "_assert.h"

using namespace TxnTest;
using Vexil::Debug::ExAssertFailed;
using Vexil::Testing::CapturingTracer;

namespace {

// A storage with objects of several sizes, some freed, and big raw blocks.
class Populated {
public:
  explicit Populated(bool slave) {
    storage = std::make_unique<OdbStorage>(dir.storagePath(), kMaxSize, slave, kLockBudget);
    if (!storage->open()) throw std::runtime_error("open failed");
    for (int i = 0; i < 40; ++i) {
      auto* item = new (storage.get()) TestItem;
      item->fValue = std::uint32_t(i);
      items.push_back(item);
      specials.push_back(new (storage.get()) TestSpecialItem);
    }
    for (int i = 0; i < 40; i += 3) delete specials[std::size_t(i)];
    big = storage->allocateRawData(1500);     // three heap pages
    bigger = storage->allocateRawData(9000);  // crosses file pages
    storage->allocateRawData(100);
    if (!storage->commit()) throw std::runtime_error("commit failed");
  }
  OdbStorageImp& imp() { return *storage->imp(); }
  BlockHdr* blockOf(const void* body) { return imp().heap().findBlock(body); }
  std::uint32_t offsetOf(const void* p) { return imp().heap().offsetOf(p); }
  // An object that is not the first piece of its heap page (the first one
  // gives the page its piece size).
  template <class T>
  T* inPage(const std::vector<T*>& objects) {
    for (T* object : objects)
      if (offsetOf(blockOf(object)) % 512 != 0) return object;
    throw std::runtime_error("no object inside a page");
  }

  TempDir dir;
  std::unique_ptr<OdbStorage> storage;
  std::vector<TestItem*> items;
  std::vector<TestSpecialItem*> specials;
  void* big = nullptr;
  void* bigger = nullptr;
};

TEST(Integrity, CleanStoragesPassBothChecks) {
  for (bool slave : {true, false}) {
    SCOPED_TRACE(slave ? "slave" : "master");
    TempDir dir;
    OdbStorage fresh(dir.storagePath(), kMaxSize, slave, kLockBudget);
    ASSERT_TRUE(fresh.open());
    EXPECT_TRUE(fresh.imp()->checkStorageIntegrity(false));
    EXPECT_TRUE(fresh.imp()->checkStorageIntegrityFast());
    ASSERT_EQ(fresh.close(), 1);

    Populated p(slave);
    // Changes of the current transaction: the fast check looks at them.
    p.items[3]->fValue = 99;
    delete p.items[5];
    p.storage->allocateRawData(700);
    ASSERT_GT(p.imp().pageLog().modifiedPages(OdbPageLog::kDataFile).count(), 0u);
    CapturingTracer tracer({"_OdbStorageImp"});
    EXPECT_TRUE(p.imp().checkStorageIntegrityFast()) << tracer.text();
    EXPECT_TRUE(tracer.hasLineStarting("FAST CHK: Start ... total modified"));
    tracer.lines.clear();
    // Quiet and clean: not one line.
    EXPECT_TRUE(p.imp().checkStorageIntegrity(true));
    EXPECT_EQ(tracer.text(), "");
    EXPECT_TRUE(p.imp().checkStorageIntegrity(false));
    EXPECT_TRUE(tracer.hasLineStarting("CHK: Storage integrity check completed: scanned ")) << tracer.text();
    EXPECT_TRUE(tracer.hasLineStarting(slave ? "CHK: Id Map Local: totalId=" : "CHK: Id Map: totalId="))
        << tracer.text();
    EXPECT_EQ(p.storage->commit(), 1);
    // After a commit the sets are empty and the fast check starts anew.
    EXPECT_EQ(p.imp().pageLog().modifiedPages(OdbPageLog::kDataFile).count(), 0u);
    EXPECT_TRUE(p.imp().checkStorageIntegrityFast());
  }
}

struct Corruption {
  const char* name;
  // The line the full check writes, and the fast check's when it differs.
  const char* fullLine;
  const char* fastLine;
  std::function<void(Populated&)> apply;
  std::function<void(Populated&)> undo = nullptr;  // what a rollback cannot restore
};

void PrintTo(const Corruption& c, std::ostream* os) { *os << c.name; }

void setPageBit(Populated& p, std::uint32_t page, bool on) {
  std::uint8_t* map = p.imp().header()->pageMap.get();
  const auto bit = static_cast<std::uint8_t>(1u << (page % 8));
  map[page / 8] = on ? (map[page / 8] | bit) : (map[page / 8] & ~bit);
}

FreeBlockHdr* freeBigBlock(Populated& p) {
  return reinterpret_cast<FreeBlockHdr*>(p.imp().header()->freeBlockChainHead.get());
}

const std::vector<Corruption>& corruptions() {
  static const std::vector<Corruption> table = {
      {"PageMapStartBitSet", "CHK: Page Map corrupted start page in used block: ", nullptr,
       [](Populated& p) {
         setPageBit(p, p.offsetOf(p.blockOf(p.big)) / 512, true);
         static_cast<char*>(p.big)[0] = 1;  // its page joins the transaction
       }},
      {"PageMapContinuationBitCleared", "CHK: Page Map corrupted. Page:", nullptr,
       [](Populated& p) {
         setPageBit(p, p.offsetOf(p.blockOf(p.bigger)) / 512 + 2, false);
         static_cast<char*>(p.bigger)[0] = 1;
       }},
      {"FreeChainLinkBroken", "CHK: Invalid next offset of Free block: ", nullptr,
       [](Populated& p) { freeBigBlock(p)->next += 8; }},
      {"FreeChainBackLinkBroken", "CHK: Free block: prev", "CHK: Free block (",
       [](Populated& p) { freeBigBlock(p)->prev = 512; }},
      {"IdEntryIntoTheMiddleOfABlock", "CHK: Id map entry(", nullptr,
       [](Populated& p) {
         p.imp().idManager().remapId(p.items[2]->getId(), p.offsetOf(p.items[4]) + 8);
       }},
      {"InvalidClassIdInBlockHeader", "CHK: Invalid class id of block ", nullptr,
       [](Populated& p) { p.blockOf(p.items[7])->cid = scReleasedCid; }},
      {"BlockSizeOfAnotherClass", "CHK: Invalid size of used block ", nullptr,
       [](Populated& p) { p.blockOf(p.inPage(p.items))->size = 200; }},
      {"ReservedBytesOfABigBlock", "CHK: Block(", nullptr,
       [](Populated& p) { p.blockOf(p.bigger)->reserved = 1; }},
      {"ObjectIdNotAllocated", "CHK: Object ID not allocated (", "CHK: Object ID not allocated (",
       [](Populated& p) { p.items[9]->fid = 0x00FFFFFF; }},
      {"FreePieceOfWrongSize", "CHK: Invalid size of free block ", nullptr,
       [](Populated& p) {
         // (Not the first piece of its page: that one gives the page its
         // piece size.)
         FreeBlockHdr* piece = nullptr;
         for (auto& chain : p.imp().header()->pieceChains)
           if (chain && !piece && p.offsetOf(chain.get()) % 512 != 0)
             piece = reinterpret_cast<FreeBlockHdr*>(chain.get());
         ASSERT_NE(piece, nullptr);
         piece->size += 8;
       }},
      {"NullBufferOverwritten", "CHK: nullBuf corrupted!", nullptr,
       [](Populated&) { static_cast<char*>(OdbStorage::nullBuffer())[OdbStorageImp::nullBufferSize()] ^= 1; },
       [](Populated&) { static_cast<char*>(OdbStorage::nullBuffer())[OdbStorageImp::nullBufferSize()] ^= 1; }},
  };
  return table;
}

class Corruptions : public ::testing::TestWithParam<Corruption> {};

TEST_P(Corruptions, AreReportedByBothChecksAndNeverCommitted) {
  const Corruption& c = GetParam();
  Populated p(true);
  const std::string dataFile = p.dir.file("store.odb");
  const std::vector<unsigned char> onDisk = readFileBytes(dataFile);
  ASSERT_TRUE(freeBigBlock(p) != nullptr);

  c.apply(p);
  {
    CapturingTracer tracer({"_OdbStorageImp"});
    EXPECT_FALSE(p.imp().checkStorageIntegrity(true));
    EXPECT_TRUE(tracer.hasLineStarting(c.fullLine)) << tracer.text();
    tracer.lines.clear();
    EXPECT_FALSE(p.imp().checkStorageIntegrityFast());
    EXPECT_TRUE(tracer.hasLineStarting(c.fastLine ? c.fastLine : c.fullLine)) << tracer.text();
    // Commit checks before it writes: the assertion, and the file as it was.
    EXPECT_THROW(p.storage->commit(), ExAssertFailed);
  }
  EXPECT_EQ(readFileBytes(dataFile), onDisk);

  if (c.undo) c.undo(p);
  ASSERT_TRUE(p.storage->rollback());
  EXPECT_TRUE(p.imp().checkStorageIntegrity(true));
  EXPECT_TRUE(p.imp().checkStorageIntegrityFast());
  p.items[1]->fValue = 77;
  EXPECT_EQ(p.storage->commit(), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Corruptions, ::testing::ValuesIn(corruptions()),
                         [](const ::testing::TestParamInfo<Corruption>& info) { return std::string(info.param.name); });

}  // namespace
