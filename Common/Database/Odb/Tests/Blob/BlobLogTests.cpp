// Blob streams and the blob log: what a write or a resize logs, what a
// rollback restores, and the replay's stops.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "BlobTestSupport.h"
#include "_OdbStorageHeap.h"
#include "_streams.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

// Checks the undo log of blob changes by changing blobs through streams, parsing the log file into
// records, and then rolling back and comparing contents, sizes and files. Most tests start from a
// committed blob, because the log is empty then and the records found afterwards belong to the
// change under test. A changed blob logs its starting size first and then the old bytes of the
// pages touched, while a blob created in the transaction logs its creation alone. The replay tests
// run restoreAllBlobs on an altered copy of the log, so the storage's own log stays whole for the
// final rollback.
class BlobLog : public BlobStorageTest {
protected:
  // A blob committed with `bytes`.
  BlobHolder* committed(const std::vector<char>& bytes) {
    // Commits whatever else is pending too, so a second call also commits changes made since the
    // first. Empty input skips the write and leaves a committed blob of size 0.
    BlobHolder* h = holder();
    if (!bytes.empty()) writeAt(h->fBlob, 0, bytes);
    storage->commit();
    return h;
  }
  // Parses the file anew at each call. The result is a snapshot, and records logged later need
  // another call.
  std::vector<LogRecord> log() const { return readLog(logPath()); }
  std::uint8_t commitByte() { return storage->imp()->header()->blobLogFlag; }
};

// The size field depends on the action: for blaOrigSize it is the blob's starting size and no data
// follows, for blaModifiedData it is the number of saved bytes starting at pos.
void expectRecord(const LogRecord& r, std::uint8_t action, OdbBlobId id, std::uint32_t pos, std::uint32_t size) {
  EXPECT_EQ(r.header.action, action);
  EXPECT_EQ(r.header.id, id);
  EXPECT_EQ(r.header.pos, pos);
  EXPECT_EQ(r.header.size, size);
}

TEST_F(BlobLog, AWriteInsideTheBlobSavesOnlyItsPageOncePerTransaction) {
  const auto original = pattern(10000, 1);
  BlobHolder* h = committed(original);
  EXPECT_EQ(fs::file_size(logPath()), 0u);

  // Bytes 5000 to 5009 lie in the page from 4096 to 8191, so the before-image has position 4096
  // and length 4096, and the pages on either side stay out of the log.
  writeAt(h->fBlob, 5000, pattern(10, 2));
  auto records = log();
  ASSERT_EQ(records.size(), 2u);
  expectRecord(records[0], blaOrigSize, h->fBlob.getId(), 0, 10000);
  expectRecord(records[1], blaModifiedData, h->fBlob.getId(), 4096, 4096);
  EXPECT_EQ(records[1].header.seqNo, records[0].header.seqNo + 1);
  EXPECT_TRUE(std::equal(records[1].data.begin(), records[1].data.end(), original.begin() + 4096));
  EXPECT_EQ(h->fBlob.getSize(), 10000u);

  // Offset 6000 is in the page already saved. Saving it again would record bytes changed by this
  // transaction, and a replay could then end on them instead of the original.
  writeAt(h->fBlob, 6000, pattern(10, 3));
  EXPECT_EQ(log().size(), 2u);

  storage->rollback();
  EXPECT_EQ(contentOf(h->fBlob), original);
  EXPECT_EQ(fs::file_size(logPath()), 0u);
}

// The write calls this process has made (each write through the blob log
// is a sync of its own).
std::uint64_t writeCalls() {
  std::ifstream io("/proc/self/io");
  std::string name;
  std::uint64_t value = 0;
  // The file is a list of name and value pairs, and the name is read with its colon.
  while (io >> name >> value)
    if (name == "syscw:") return value;
  // Zero doubles as "no counter here", and the tests that count writes skip themselves on it.
  return 0;
}

// A received object's blob: its first change in a transaction costs one
// write through the log for its size and its page's before-image, and one
// write of its bytes (the commit syncs the file).
TEST_F(BlobLog, AFirstChangeLogsTheSizeAndTheBeforeImageInOneWrite) {
  if (writeCalls() == 0) GTEST_SKIP() << "Skipped: this system counts no write calls in /proc/self/io";
  const auto original = pattern(3000, 30);
  BlobHolder* h = committed(original);
  const auto changed = pattern(500, 31);
  {
    OdbBlobStream stream(h->fBlob);
    stream.seek(100, 0);
    // Taken after the stream is built and positioned, so the difference covers writeExact alone:
    // one write for both log records and one for the blob's bytes.
    const std::uint64_t before = writeCalls();
    stream.writeExact(changed.data(), unsigned(changed.size()));
    EXPECT_EQ(writeCalls() - before, 2u);
  }
  const auto records = log();
  ASSERT_EQ(records.size(), 2u);
  expectRecord(records[0], blaOrigSize, h->fBlob.getId(), 0, 3000);
  // The page's before-image stops at the blob's end: 3000 bytes, not a full 4096.
  expectRecord(records[1], blaModifiedData, h->fBlob.getId(), 0, 3000);
  EXPECT_TRUE(std::equal(records[1].data.begin(), records[1].data.end(), original.begin()));

  storage->rollback();
  EXPECT_EQ(contentOf(h->fBlob), original);
}

TEST_F(BlobLog, AShrinkSavesTheCutPagesAndARollbackRestoresThem) {
  const auto original = pattern(9000, 4);
  BlobHolder* h = committed(original);
  {
    OdbBlobStream stream(h->fBlob);
    stream.setSize(100);
  }
  auto records = log();
  ASSERT_EQ(records.size(), 2u);
  expectRecord(records[0], blaOrigSize, h->fBlob.getId(), 0, 9000);
  // The cut at 100 falls in page 0, so saving starts at that page's beginning and runs to the old
  // end: one record of 9000 bytes spanning three pages. The first 100 bytes survive the cut but
  // are saved with their page.
  expectRecord(records[1], blaModifiedData, h->fBlob.getId(), 0, 9000);
  EXPECT_EQ(h->fBlob.getSize(), 100u);
  EXPECT_EQ(fs::file_size(h->fBlob.getFileName().c_str()), 100u);

  storage->rollback();
  EXPECT_EQ(h->fBlob.getSize(), 9000u);
  EXPECT_EQ(contentOf(h->fBlob), original);
}

TEST_F(BlobLog, ChangesBeyondTheStartingSizesLastPageLogOnlyTheSize) {
  const auto original = pattern(100, 5);
  BlobHolder* h = committed(original);
  {
    OdbBlobStream stream(h->fBlob);
    // An empty write and a resize to the current size must not open the log with a size record.
    // The check below accepts a missing log as well as an empty one.
    EXPECT_EQ(stream.write("x", 0), 0);
    stream.setSize(100);
    EXPECT_FALSE(fs::exists(logPath()) && fs::file_size(logPath()) > 0) << "nothing changed, nothing logged";

    // Offset 5000 is in page 1, while the 100 starting bytes end in page 0. No original byte is
    // overwritten, so the starting size is enough to undo the growth to 5006.
    stream.seek(5000, 0);
    stream.writeExact("abcdef", 6);
    EXPECT_EQ(h->fBlob.getSize(), 5006u);
    EXPECT_EQ(log().size(), 1u);
    stream.seek(1, 0);
    stream.writeExact("zz", 2);
    EXPECT_EQ(h->fBlob.getSize(), 5006u) << "a write inside leaves the size";
  }
  auto records = log();
  ASSERT_EQ(records.size(), 2u);
  expectRecord(records[0], blaOrigSize, h->fBlob.getId(), 0, 100);
  // The blob is 5006 bytes long by now, but the record holds the 100 bytes page 0 had at the start
  // of the transaction. The rest of the page came with the growth and is cut off by restoring the
  // size.
  expectRecord(records[1], blaModifiedData, h->fBlob.getId(), 0, 100);
  storage->rollback();
  EXPECT_EQ(contentOf(h->fBlob), original);
}

// A received blob grows its data, then rewrites its header: the growth
// saves the starting content of the page it lies in with the size, in one
// write through the log, and the header's change logs nothing more.
TEST_F(BlobLog, AGrowthInsideTheLastPageSavesThatPageWithTheSizeInOneWrite) {
  if (writeCalls() == 0) GTEST_SKIP() << "Skipped: this system counts no write calls in /proc/self/io";
  const auto original = pattern(512, 32);
  BlobHolder* h = committed(original);
  {
    OdbBlobStream stream(h->fBlob);
    // Offset 512 is the blob's end but still inside page 0, its last page. That is why the growth
    // saves the 512 old bytes here, unlike a write that begins in a later page.
    stream.seek(512, 0);
    std::uint64_t before = writeCalls();
    stream.writeExact("data", 4);
    EXPECT_EQ(writeCalls() - before, 2u) << "the log, then the bytes";
    stream.seek(0, 0);
    before = writeCalls();
    stream.writeExact("head", 4);
    EXPECT_EQ(writeCalls() - before, 1u) << "the bytes alone";
  }
  const auto records = log();
  ASSERT_EQ(records.size(), 2u);
  expectRecord(records[0], blaOrigSize, h->fBlob.getId(), 0, 512);
  expectRecord(records[1], blaModifiedData, h->fBlob.getId(), 0, 512);
  storage->rollback();
  EXPECT_EQ(contentOf(h->fBlob), original);
}

TEST_F(BlobLog, ABlobCreatedInTheTransactionLogsOnlyItsCreation) {
  BlobHolder* h = holder();
  // Neither this write nor the cut to 4 bytes adds a record: undoing a creation removes the file,
  // so its earlier contents are of no use.
  writeAt(h->fBlob, 0, pattern(20000, 6));
  {
    OdbBlobStream stream(h->fBlob);
    stream.setSize(4);
  }
  auto records = log();
  ASSERT_EQ(records.size(), 1u);
  expectRecord(records[0], blaNewCreated, h->fBlob.getId(), 0, 0);
  const std::string file = h->fBlob.getFileName().c_str();
  EXPECT_EQ(fs::file_size(file), 4u);
  storage->rollback();
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(manager().width(), 0) << "the page rollback takes the map back";
}

TEST_F(BlobLog, TenBytesCutToFourThenRolledBack) {
  // The blob is committed empty, so its starting size is 0. The rollback has to return to that
  // size, not to the 10 bytes written in between.
  BlobHolder* h = committed({});
  writeAt(h->fBlob, 0, pattern(10, 7));
  {
    OdbBlobStream stream(h->fBlob);
    stream.setSize(4);
  }
  EXPECT_EQ(h->fBlob.getSize(), 4u);
  EXPECT_EQ(fs::file_size(h->fBlob.getFileName().c_str()), 4u);
  storage->rollback();
  EXPECT_EQ(h->fBlob.getSize(), 0u);
  EXPECT_EQ(fs::file_size(h->fBlob.getFileName().c_str()), 0u);
}

TEST_F(BlobLog, RollbackUndoesCreateModifyAndDelete) {
  const auto aBytes = pattern(7000, 8), bBytes = pattern(300, 9);
  BlobHolder* a = committed(aBytes);
  BlobHolder* b = committed(bBytes);
  const std::string bFile = b->fBlob.getFileName().c_str();
  const std::uint32_t bId = b->getId();

  BlobHolder* c = holder();
  writeAt(c->fBlob, 0, pattern(50, 10));
  const std::string cFile = c->fBlob.getFileName().c_str();
  // Overwrites the last 500 of the 7000 bytes and grows the blob to 8500, so the rollback has to
  // restore both old bytes and the old size.
  writeAt(a->fBlob, 6500, pattern(2000, 11));
  delete b;
  EXPECT_TRUE(fs::exists(bFile)) << "a deleted blob's file stays until the commit";

  storage->rollback();
  EXPECT_FALSE(fs::exists(cFile));
  EXPECT_EQ(contentOf(a->fBlob), aBytes);
  EXPECT_EQ(a->fBlob.getSize(), 7000u);
  // The delete ended the old object's life, so the pointer is fetched again by the id noted
  // beforehand.
  b = static_cast<BlobHolder*>(storage->getObject(bId));
  EXPECT_EQ(contentOf(b->fBlob), bBytes);
  EXPECT_EQ(manager().checkBlobsIntegrity(true, true), 0);

  // Committed, the delete frees the id and the file.
  const OdbBlobId freed = b->fBlob.getId();
  delete b;
  storage->commit();
  EXPECT_FALSE(fs::exists(bFile));
  // A map entry at or above bcbFreeMask marks a free cell. The blob's id was copied before the
  // delete because the holder is gone by now.
  EXPECT_GE(manager().entry(OdbBlobManager::id2index(freed)), OdbBlobManager::bcbFreeMask);
}

TEST_F(BlobLog, AReplayStopsAtADamagedRecord) {
  const auto aBytes = pattern(5000, 12), bBytes = pattern(5000, 13);
  BlobHolder* a = committed(aBytes);
  BlobHolder* b = committed(bBytes);
  writeAt(a->fBlob, 0, pattern(10, 14));
  writeAt(b->fBlob, 0, pattern(10, 15));
  const auto records = log();
  ASSERT_EQ(records.size(), 4u);  // a: size, page 0; b: size, page 0

  // A copy of the log whose third record has a broken checksum.
  const std::string copy = dir.file("damaged.log");
  fs::copy_file(logPath(), copy);
  // Offset of the third record. The first is a 17-byte header and a 4-byte checksum without data,
  // 21 in all. The second is a header, its data and a checksum. With page 0 of a 5000-byte blob
  // saved, that gives 21 + 17 + 4096 + 4 = 4138.
  const std::size_t third = 21 + 17 + records[1].header.size + 4;
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    // Skips the third record's header and lands on the first byte of its checksum.
    f.seekp(std::streamoff(third + 17));
    f.put('\x5A');
  }
  const int fd = ::open(copy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // Two records are replayed, a's size and page. Blob b keeps its changed bytes although its page
  // record further on is intact, because the replay does not skip ahead.
  EXPECT_EQ(OdbThreadTransaction::restoreAllBlobs(*storage->imp(), fd), 2);
  ::close(fd);
  EXPECT_EQ(fileBytes(a->fBlob.getFileName().c_str()), aBytes);
  EXPECT_NE(fileBytes(b->fBlob.getFileName().c_str()), bBytes);

  storage->rollback();
  EXPECT_EQ(contentOf(b->fBlob), bBytes);
}

TEST_F(BlobLog, AReplayStopsAtASequenceGap) {
  const auto aBytes = pattern(5000, 17), bBytes = pattern(5000, 18);
  BlobHolder* a = committed(aBytes);
  BlobHolder* b = committed(bBytes);
  writeAt(a->fBlob, 0, pattern(10, 19));
  writeAt(b->fBlob, 0, pattern(10, 20));
  const auto records = log();
  ASSERT_EQ(records.size(), 4u);

  // The third record (b's size) skips numbers; its checksum matches, so the
  // sequence check is what stops the replay.
  const std::string copy = dir.file("gap.log");
  fs::copy_file(logPath(), copy);
  const std::size_t third = 21 + 17 + records[1].header.size + 4;
  OdbBlobLogRecordHeader h = records[2].header;
  // The checksum is computed again over the altered header with the log's seed and phase 0.
  // Otherwise the replay would stop at the checksum and the sequence check would go untested.
  h.seqNo += 5;
  unsigned phase = 0;
  const std::uint32_t sum = Vexil::Streams::addDwordChecksum(&h, sizeof h, kBlobLogChecksumSeed, phase);
  {
    std::fstream f(copy, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(third));
    f.write(reinterpret_cast<const char*>(&h), sizeof h);
    f.write(reinterpret_cast<const char*>(&sum), sizeof sum);
  }
  const int fd = ::open(copy.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(OdbThreadTransaction::restoreAllBlobs(*storage->imp(), fd), 2);
  ::close(fd);
  EXPECT_EQ(fileBytes(a->fBlob.getFileName().c_str()), aBytes);
  EXPECT_NE(fileBytes(b->fBlob.getFileName().c_str()), bBytes);

  storage->rollback();
  EXPECT_EQ(contentOf(b->fBlob), bBytes);
}

TEST_F(BlobLog, ACommitWithoutBlobChangesLeavesLogAndCommitByteAlone) {
  BlobHolder* h = committed(pattern(10, 16));
  // Changes the object but no blob, so this commit has storage pages to write and nothing in the
  // blob log.
  h->fValue = 7;
  storage->commit();
  EXPECT_EQ(commitByte(), 1);
  EXPECT_EQ(fs::file_size(logPath()), 0u);
  // The counterpart with a blob change: the log fills at the write, and the commit empties it and
  // leaves the byte at 1 again.
  writeAt(h->fBlob, 0, pattern(10, 17));
  EXPECT_GT(fs::file_size(logPath()), 0u);
  storage->commit();
  EXPECT_EQ(commitByte(), 1);
  EXPECT_EQ(fs::file_size(logPath()), 0u);
}

// A blob file shorter than its map: the record holds what the file has,
// and the records after it still replay.
TEST_F(BlobLog, ARecordNeverClaimsMoreThanTheFileHolds) {
  BlobHolder* a = committed(pattern(10000, 18));
  const auto cBytes = pattern(100, 19);
  BlobHolder* c = committed(cBytes);
  // The map still says 10000 bytes while the file has 5000.
  fs::resize_file(a->fBlob.getFileName().c_str(), 5000);

  writeAt(a->fBlob, 8000, pattern(10, 20));
  writeAt(c->fBlob, 0, pattern(100, 21));
  const auto records = log();
  ASSERT_EQ(records.size(), 4u);
  // The touched page runs from 4096 to 8191, but the file ends at 5000, so 904 bytes are saved. A
  // header claiming 4096 would make a reader take the following records for data.
  expectRecord(records[1], blaModifiedData, a->fBlob.getId(), 4096, 5000 - 4096);

  storage->rollback();
  EXPECT_EQ(contentOf(c->fBlob), cBytes);
  // The size record restores the length the map has, 10000, not the 5000 the file was cut to.
  EXPECT_EQ(fs::file_size(a->fBlob.getFileName().c_str()), 10000u);
}

TEST_F(BlobLog, AResizeThatFailsRaisesAndKeepsTheMap) {
  BlobHolder* h = committed(pattern(300, 22));
  // The const reference gives the stream a blob it may not change, which is what makes the resize
  // fail.
  const OdbBlob& readOnly = h->fBlob;
  OdbBlobStream stream(readOnly);
  EXPECT_THROW(stream.setSize(10), OdbBlobError);
  EXPECT_EQ(h->fBlob.getSize(), 300u);
  EXPECT_EQ(fs::file_size(h->fBlob.getFileName().c_str()), 300u);
  storage->rollback();
}

// The kernel answers a read into a write-protected storage page with an
// error instead of a fault: the stream opens the pages first.
TEST_F(BlobLog, AReadIntoStorageMemoryFillsIt) {
  const auto bytes = pattern(6000, 23);
  BlobHolder* h = committed(bytes);
  auto* buffer = static_cast<char*>(storage->allocateRawData(6000));
  storage->commit();  // the buffer's pages are read-only again
  OdbBlobStream stream(h->fBlob);
  ASSERT_EQ(stream.read(buffer, 6000), 6000);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buffer));
  // The read filled storage pages inside a transaction, and the rollback drops that change.
  storage->rollback();
}

TEST_F(BlobLog, PositionsPastTwoGigabytesAreRefused) {
  BlobHolder* h = holder();
  OdbBlobStream stream(h->fBlob);
  EXPECT_EQ(stream.seek(0x7FFFFFF0, 0), 0x7FFFFFF0);
  // 0x7FFFFFF0 plus 19 bytes would end at 0x80000003, past the largest signed 32-bit position,
  // 0x7FFFFFFF. The relative seek by 0x20 goes past it too. A negative target is answered with -1
  // instead of an exception.
  EXPECT_THROW(stream.write("0123456789abcdefXYZ", 19), OdbBlobError);
  EXPECT_THROW(stream.seek(0x20, 1), OdbBlobError);
  EXPECT_EQ(stream.seek(-1, 0), -1);
  EXPECT_EQ(h->fBlob.getSize(), 0u);
}

}  // namespace
