// Garbage collection of a master storage.
#include <pthread.h>
#include <sys/stat.h>

#include <cstdio>

#include "../ServerTxn/ServerTxnSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_OdbBlobManager.h"

namespace ServerTxnTest {
namespace {

// Builds small object graphs in a storage, commits them, runs the collection and checks by id
// which objects, raw-data blocks and blob files are left. The fixture tests follow one order: the
// graph is committed and its transaction closed, GC() runs outside a transaction, and a new one
// begins before objects are looked up again. Ids and file names are noted beforehand, because a
// collected object can no longer be asked for them. Failure is tested as well: an unreadable
// object has to leave the storage as it was.
bool fileExists(const Vexil::String::String& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Matches any part of a line, so callers pass only the fixed wording and leave out ids and counts
// that vary.
bool traced(const Vexil::Testing::RecordingTracer& tracer, const std::string& text) {
  for (const auto& line : tracer.lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class ServerGc : public ServerStorageTest {
protected:
  // root -> a -> b; c is reachable from nothing.
  void build(std::uint8_t keepC) {
    auto* root = new (storage.get()) TxnItem;
    auto* a = new (storage.get()) TxnItem;
    auto* b = new (storage.get()) TxnBlobItem;
    auto* c = new (storage.get()) TxnBlobItem;
    root->fNext = a;
    a->fNext = b;
    setText(*storage, a, "a");
    setText(*storage, b, "b");
    setText(*storage, c, "c");
    // The two blobs are written from different patterns, so content taken from the wrong one does
    // not compare equal.
    writeAt(b->fBlob, 0, pattern(100, 1));
    writeAt(c->fBlob, 0, pattern(100, 2));
    // With 0 the collection may remove c, with 1 it has to leave c alone although nothing refers
    // to it.
    c->fKeep = keepC;
    storage->setRoot(root);
    // The order matters to the tests: 0 to 2 are the reachable chain, 3 is c.
    ids = {root->getId(), a->getId(), b->getId(), c->getId()};
    cBlobFile = c->fBlob.getFileName();
    cText = c->fData.get();
    commitAndBegin();
    // commitAndBegin() leaves a transaction open; this second commit closes it, so that GC() is
    // called outside one.
    storage->commit();
  }
  // Walks every block of the heap and adds 1 for each that has the raw-data class id. Blocks the
  // test did not make are counted too, so callers compare differences and not totals.
  std::uint32_t rawCount() {
    std::uint32_t n = 0;
    auto& heap = storage->imp()->heap();
    for (BlockHdr* bp = heap.firstObject(); bp; bp = heap.nextObject(bp)) n += bp->cid == scRawDataCid;
    return n;
  }
  std::vector<std::uint32_t> ids;
  Vexil::String::String cBlobFile;
  void* cText = nullptr;
};

TEST_F(ServerGc, AnUnreachableObjectGoesWithItsRawDataAndBlobASecondRunRemovesNothing) {
  build(0);
  const std::uint32_t rawBefore = rawCount();
  {
    Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 2);
    storage->GC();
    EXPECT_TRUE(traced(tracer, "ODB: GC removing unreferenced Object"));
    EXPECT_TRUE(traced(tracer, "ODB: GC finished!!!"));
  }
  storage->beginTransaction();
  EXPECT_EQ(idState(ids[3]), isDeletedId);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(idState(ids[std::size_t(i)]), isAllocatedId) << i;
  // One block less is c's text. The blob's content lies in a file, which is checked separately,
  // and takes no part in this count.
  EXPECT_EQ(rawCount(), rawBefore - 1);
  EXPECT_FALSE(fileExists(cBlobFile));
  // b is the far end of the chain, so its survival shows that marking followed two links from the
  // root.
  EXPECT_EQ(textOf(item(ids[2])), "b");
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(item(ids[2]))->fBlob), pattern(100, 1));
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
  storage->commit();
  {
    // The second run gets a tracer of its own, so lines of the first run cannot meet these
    // expectations.
    Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 1);
    storage->GC();
    EXPECT_TRUE(traced(tracer, "ODB: GC cleaned 0 id's, 0 - can't clean, cleaned 0 - raw data"));
    EXPECT_TRUE(traced(tracer, "cleaned 0"));
  }
  storage->beginTransaction();
}

TEST_F(ServerGc, AnObjectThatMayNotBeRemovedKeepsItsRawDataAndBlob) {
  build(1);
  storage->GC();
  storage->beginTransaction();
  EXPECT_EQ(idState(ids[3]), isAllocatedId);
  // The id alone would not show a collection that spared the object but freed what it owns, hence
  // the text and the blob's bytes.
  EXPECT_EQ(textOf(item(ids[3])), "c");
  EXPECT_TRUE(fileExists(cBlobFile));
  EXPECT_EQ(contentOf(static_cast<TxnBlobItem*>(item(ids[3]))->fBlob), pattern(100, 2));
}

// Runs the collection on a thread of its own whose stack is small: a
// marking that took a frame per newly reached object would overflow it on
// a long chain (and end the test process).
std::string collectOnSmallStack(OdbStorage& storage, std::size_t stackBytes) {
  // pthread_create passes a single pointer, so the storage and the result travel together. The
  // struct lives on the caller's stack and stays valid because the caller joins the thread before
  // returning.
  struct Run {
    OdbStorage& storage;
    std::string error;
  } run{storage, {}};
  const auto body = [](void* arg) -> void* {
    auto& r = *static_cast<Run*>(arg);
    // Log-in belongs to a thread, so the new thread needs its own, whatever the calling thread has
    // done.
    if (!r.storage.login()) {
      r.error = "no login";
      return nullptr;
    }
    // An exception leaving a thread's start function would end the process, so it is handed back
    // as text; an empty text means success.
    try {
      r.storage.GC();
    } catch (const std::exception& e) {
      r.error = e.what();
    }
    r.storage.logout();
    return nullptr;
  };
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stackBytes);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, body, &run);
  pthread_attr_destroy(&attr);
  // Without a thread there is nothing to join, and the handle was never set.
  if (created != 0) return "no thread";
  pthread_join(thread, nullptr);
  return run.error;
}

TEST_F(ServerGc, ALongChainIsMarkedWithoutRecursion) {
  storage->commit();
  storage->beginTransaction();
  auto* root = new (storage.get()) TxnItem;
  TxnItem* last = root;
  // With the root this makes 100,001 objects. A stack of 524,288 bytes would leave about 5 bytes
  // for each, far less than a call frame.
  for (int i = 0; i < 100000; ++i) {
    auto* next = new (storage.get()) TxnItem;
    last->fNext = next;
    last = next;
  }
  storage->setRoot(root);
  const std::uint32_t lastId = last->getId();
  // The counterpart to the chain: its removal proves that the collection did run to its end.
  auto* loose = new (storage.get()) TxnItem;
  const std::uint32_t looseId = loose->getId();
  storage->commit();
  // A frame per object would need megabytes here.
  EXPECT_EQ(collectOnSmallStack(*storage, 512 * 1024), "");
  storage->beginTransaction();
  EXPECT_EQ(idState(lastId), isAllocatedId);
  EXPECT_EQ(idState(looseId), isDeletedId);
}

// root -> bad -> x, and y reachable from nothing. A reachable object whose
// class, references, or raw data and blobs cannot be read fails the whole
// collection: it rolls back, naming the object, and nothing is removed.
enum class Unreadable { References, RawData, Class };

class ServerGcUnreadable : public ServerStorageTest, public ::testing::WithParamInterface<Unreadable> {};

TEST_P(ServerGcUnreadable, FailsTheCollectionWhichRollsBack) {
  auto* root = new (storage.get()) TxnItem;
  auto* bad = new (storage.get()) TxnBlobItem;
  auto* x = new (storage.get()) TxnItem;
  auto* y = new (storage.get()) TxnItem;
  root->fNext = bad;
  bad->fNext = x;
  setText(*storage, bad, "bad");
  setText(*storage, x, "x");
  setText(*storage, y, "y");
  writeAt(bad->fBlob, 0, pattern(50, 4));
  // fKeep steers the first two cases, 2 for References and 3 for RawData. Class leaves it 0 and
  // causes its trouble through the renamed record below.
  bad->fKeep = GetParam() == Unreadable::References ? 2 : GetParam() == Unreadable::RawData ? 3 : 0;
  storage->setRoot(root);
  const std::uint32_t badId = bad->getId(), xId = x->getId(), yId = y->getId();
  const auto blobFile = bad->fBlob.getFileName();
  commitAndBegin();
  storage->commit();
  if (GetParam() == Unreadable::Class) {
    // The storage's record of the object's class names a class this
    // program lacks: after the next open the object cannot be got.
    storage->beginTransaction();
    OdbStorageClassTable& classes = storage->imp()->classTable();
    StorageClassDescriptor* newer = nullptr;
    // newer trails one step behind record: for a list P, Q, TxnBlobItem it is Q at the match, and
    // it stays null when the match is the head. renameRecord() is given both.
    for (StorageClassDescriptor* record = classes.head(); record; newer = record, record = classes.nextOf(record))
      if (std::string(record->name()) == "TxnBlobItem") {
        classes.renameRecord(record, newer, "TxnLostItem");
        break;
      }
    storage->commit();
    storage->close();
    // The pointers taken before the close belong to the old opening; from here on only the ids are
    // used.
    storage = openMaster(dir.path("master"));
    ASSERT_TRUE(storage);
  }
  char badText[16];
  // Eight hex digits hold any 32-bit id, so id 26 becomes 0000001A, the form expected in both the
  // message and the trace.
  std::snprintf(badText, sizeof badText, "%08X", unsigned(badId));
  {
    Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 1);
    try {
      storage->GC();
      ADD_FAILURE() << "the collection went on past an unreadable object";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(badText), std::string::npos) << e.what();
    }
    EXPECT_TRUE(traced(tracer, std::string("of object ") + badText));
    EXPECT_FALSE(traced(tracer, "ODB: GC finished!!!"));
  }
  EXPECT_FALSE(storage->isInTransaction());
  storage->beginTransaction();
  // x is reachable only through bad. A collection that skipped bad and went on would have removed
  // it.
  EXPECT_EQ(textOf(item(xId)), "x");
  EXPECT_EQ(idState(yId), isAllocatedId);
  // y is garbage, yet it must still be here, since a failed collection removes nothing.
  EXPECT_EQ(textOf(item(yId)), "y");
  EXPECT_EQ(textOf(item(badId)), "bad");
  EXPECT_TRUE(fileExists(blobFile));
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerGcUnreadable,
                         ::testing::Values(Unreadable::References, Unreadable::RawData, Unreadable::Class),
                         [](const auto& info) {
                           // Gives the cases readable names in the test report in place of their
                           // index.
                           return info.param == Unreadable::References ? "References"
                                  : info.param == Unreadable::RawData  ? "RawData"
                                                                       : "Class";
                         });

// A named root that goes keeps the root's pair array (a vector keeps its
// capacity); the collection must keep it too, or the next named root is
// written into freed heap.
TEST_F(ServerGc, TheSystemRootKeepsItsEmptiedPairArrayAndNames) {
  auto* first = new (storage.get()) TxnItem;
  setText(*storage, first, "first");
  storage->setNamedRoot("FIRST", first);
  // Setting the name to null drops the entry, which leaves first reachable from nothing.
  storage->setNamedRoot("FIRST", nullptr);
  auto* kept = new (storage.get()) TxnItem;
  setText(*storage, kept, "kept");
  storage->setRoot(kept);
  const std::uint32_t keptId = kept->getId();
  commitAndBegin();
  storage->commit();
  const std::uint32_t rawBefore = rawCount();
  storage->GC();
  storage->beginTransaction();
  // first's text and first are gone; the pair array stays.
  EXPECT_EQ(rawCount(), rawBefore - 1);
  auto* second = new (storage.get()) TxnItem;
  setText(*storage, second, "second");
  storage->setNamedRoot("SECOND", second);
  const std::uint32_t secondId = second->getId();
  commitAndBegin();
  storage->commit();
  // This run has to reach second through the reused pair array, its only reference.
  storage->GC();
  storage->beginTransaction();
  EXPECT_EQ(textOf(item(secondId)), "second");
  EXPECT_EQ(storage->getNamedRoot("SECOND"), item(secondId));
  EXPECT_EQ(textOf(item(keptId)), "kept");
  EXPECT_TRUE(storage->imp()->checkStorageIntegrity(false));
}

TEST(ServerGcClient, AClientStorageIsLeftUntouched) {
  Vexil::Testing::TempDir dir{"odbgc"};
  OdbStorage storage(Vexil::String::String(dir.path("client").c_str()), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(storage.open());
  storage.beginTransaction();
  // No root is set, so a collection that did run would remove this object; its id still being
  // allocated at the end is the real check.
  const std::uint32_t id = (new (&storage) TxnItem)->getId();
  storage.commit();
  {
    Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 2);
    storage.GC();
    // The text has to keep the trace's own spelling, because an expectation of absence is met by
    // any mismatch.
    EXPECT_FALSE(traced(tracer, "ODB: GC begining..."));
  }
  EXPECT_EQ(storage.checkId(id), isAllocatedId);
  storage.close();
}

TEST_F(ServerGc, HeapStatisticsTraceEverySizeAndTheTotal) {
  build(0);
  Vexil::Testing::CapturingTracer tracer({"_OdbStorageImp"}, 1);
  storage->heapStatistics();
  EXPECT_TRUE(traced(tracer, "STAT: size: "));
  EXPECT_TRUE(traced(tracer, "STAT: TOTAL size: "));
  storage->beginTransaction();
}

}  // namespace
}  // namespace ServerTxnTest
