// The blob member's field transfer: enumeration, streaming out and in, and
// copies within a storage and into another one.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include "BlobTestSupport.h"
#include "_OdbStreamLimits.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"

using namespace BlobTest;
namespace fs = std::filesystem;

namespace {

// Bytes into memory.
class MemoryOut : public OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    bytes.insert(bytes.end(), static_cast<const char*>(data), static_cast<const char*>(data) + n);
  }
  std::vector<char> bytes;
};

// Bytes out of memory.
class MemoryIn : public OdbObjectInStream {
public:
  explicit MemoryIn(std::vector<char> data) : bytes(std::move(data)) {}
  void read(void* data, std::uint32_t n) override {
    // Comparing with the remaining length cannot wrap, because fPos never passes the end. A short
    // read throws before it copies anything, so the position stays where it was.
    if (bytes.size() - fPos < n) throw OdbStreamError("No more data to read.");
    std::memcpy(data, bytes.data() + fPos, n);
    fPos += n;
  }
  std::vector<char> bytes;

private:
  std::size_t fPos = 0;
};

class BlobTransfer : public BlobStorageTest {
protected:
  // An object built from its descriptor: zero bytes, no blob id.
  BlobHolder* bare() {
    return static_cast<BlobHolder*>(storage->imp()->createObject(&BlobHolder::classDescriptor));
  }
};

TEST_F(BlobTransfer, EnumerationListsTheSourcesId) {
  BlobHolder* h = holder();
  OdbBlobIdList ids;
  {
    TransferModeScope scope(tmEnumBlobs, &ids);
    // The blob is passed as both sides. In this mode the transfer only notes the source's id in
    // the list given to the scope, so nothing is overwritten.
    OdbBlob::transfer(h->fBlob, h->fBlob);
  }
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(ids[0], h->fBlob.getId());
}

TEST_F(BlobTransfer, StreamsOutAndInSizeThenBytes) {
  BlobHolder* source = holder();
  const auto bytes = pattern(2500, 1);
  writeAt(source->fBlob, 0, bytes);
  MemoryOut stream;
  {
    TransferModeScope scope(tmStreamOut, nullptr, nullptr, &stream);
    OdbBlob::transfer(source->fBlob, source->fBlob);
  }
  // Four bytes of size come before the content: 2500 bytes of blob make a stream of 2504.
  ASSERT_EQ(stream.bytes.size(), 4 + bytes.size());
  std::uint32_t size = 0;
  std::memcpy(&size, stream.bytes.data(), 4);
  EXPECT_EQ(size, 2500u);

  // Into a member without a blob: one is allocated and holds exactly the
  // received bytes.
  BlobHolder* target = bare();
  EXPECT_FALSE(target->fBlob.getId().allocated());
  {
    // The reader works on its own copy of the bytes and is declared before the scope, so it
    // outlives the transfer mode that points to it.
    MemoryIn in(stream.bytes);
    TransferModeScope scope(tmStreamIn, nullptr, nullptr, &in);
    OdbBlob::transfer(target->fBlob, target->fBlob);
  }
  EXPECT_TRUE(target->fBlob.getId().allocated());
  EXPECT_EQ(contentOf(target->fBlob), bytes);
  EXPECT_EQ(target->fBlob.getSize(), 2500u);
  storage->commit();
}

TEST_F(BlobTransfer, StreamingInReplacesTheWholeContent) {
  BlobHolder* target = holder();
  writeAt(target->fBlob, 0, pattern(5000, 2));
  // The same target goes from 5000 bytes to 0 and then to 10. The first step shows that an empty
  // stream still clears the old content, the second that an emptied blob can be filled again.
  for (const std::uint32_t n : {0u, 10u}) {
    MemoryOut stream;
    // The stream is built by hand in the layout the transfer expects, the size first and then that
    // many bytes.
    stream.writeU32(n);
    const auto bytes = pattern(n, 3);
    stream.write(bytes.data(), n);
    MemoryIn in(stream.bytes);
    TransferModeScope scope(tmStreamIn, nullptr, nullptr, &in);
    OdbBlob::transfer(target->fBlob, target->fBlob);
    EXPECT_EQ(contentOf(target->fBlob), bytes);
    // The file itself must shrink too. Checking only the content read through the blob would not
    // show leftover bytes on disk.
    EXPECT_EQ(fs::file_size(target->fBlob.getFileName().c_str()), n);
  }
}

TEST_F(BlobTransfer, AStreamedSizeAboveTheLimitIsRefused) {
  // The limits are set through a static call and are not tied to this storage, so the previous
  // ones are kept here and put back at the end for the tests that follow.
  const OdbStreamLimits saved = OdbStreamLimits::current();
  OdbStreamLimits limits = saved;
  limits.maxBlobSize = 100;
  OdbStreamLimits::set(limits);
  BlobHolder* target = holder();
  MemoryOut stream;
  // 101 is the smallest size above the limit of 100. No content follows it, since the size alone
  // must cause the refusal.
  stream.writeU32(101);
  {
    MemoryIn in(stream.bytes);
    TransferModeScope scope(tmStreamIn, nullptr, nullptr, &in);
    EXPECT_THROW(OdbBlob::transfer(target->fBlob, target->fBlob), OdbStreamError);
  }
  OdbStreamLimits::set(saved);
}

TEST_F(BlobTransfer, ModesWithoutBlobsMoveNothing) {
  BlobHolder* h = holder();
  writeAt(h->fBlob, 0, pattern(10, 4));
  MemoryOut stream;
  MemoryIn in({});
  for (const auto mode : {tmStreamOutNoBlobs, tmStreamInNoBlobs, tmApplyBody, tmEnumIds}) {
    // The one inbound mode gets the empty reader, where any read of at least one byte would throw.
    // The other modes share the output stream, which must still be empty after the loop.
    OdbObjectStream* side = mode == tmStreamInNoBlobs ? static_cast<OdbObjectStream*>(&in) : &stream;
    TransferModeScope scope(mode, nullptr, nullptr, side);
    OdbBlob::transfer(h->fBlob, h->fBlob);
  }
  EXPECT_TRUE(stream.bytes.empty());
  EXPECT_EQ(h->fBlob.getSize(), 10u);
}

TEST_F(BlobTransfer, CopiesMatchTheSourceWhateverTheChunking) {
  for (const std::uint32_t n : {0u, 1000u, 2048u, 2049u}) {
    BlobHolder* source = holder();
    const auto bytes = pattern(n, n);
    // For n = 0 the source is never written, so the copy starts from a blob that has an id but no
    // content.
    if (n) writeAt(source->fBlob, 0, bytes);
    BlobHolder* target = holder();
    writeAt(target->fBlob, 0, pattern(3000, 5));  // replaced, not overlaid
    target->fBlob = source->fBlob;                 // the default mode copies
    EXPECT_EQ(contentOf(target->fBlob), bytes) << n;
    EXPECT_EQ(target->fBlob.getSize(), n);
    // The assignment moves content, not identity: the target keeps an id of its own and the two
    // blobs stay independent.
    EXPECT_NE(target->fBlob.getId(), source->fBlob.getId());
  }
  storage->commit();
}

TEST_F(BlobTransfer, ACopyIntoAnotherStorageAllocatesThere) {
  TempDir otherDir;
  OdbStorage other(otherDir.storagePath(), kMaxSize, true, kLockBudget);
  ASSERT_TRUE(other.open());
  // Opening the second storage came after the first, so the first is made current again before the
  // source object is created and the copy runs.
  storage->imp()->makeCurrent();
  BlobHolder* source = holder();
  const auto bytes = pattern(1500, 6);
  writeAt(source->fBlob, 0, bytes);
  auto* target = static_cast<BlobHolder*>(other.imp()->createObject(&BlobHolder::classDescriptor));
  target->fBlob = source->fBlob;
  // A result of 0 from rfind with start position 0 means the path begins with the other storage's
  // folder, so the new file lies there and not beside the source.
  EXPECT_EQ(std::string(target->fBlob.getFileName().c_str()).rfind(otherDir.path(), 0), 0u);
  EXPECT_EQ(contentOf(target->fBlob), bytes);
  other.commit();
  storage->commit();
  EXPECT_EQ(other.close(), 1);
}

// A read error in the middle of a copy is no end of the source.
TEST_F(BlobTransfer, ACopyThatCannotReadItsSourceFails) {
  BlobHolder* source = holder();
  writeAt(source->fBlob, 0, pattern(3000, 7));
  // The commit comes before the file is replaced, so the source is already stored when its file is
  // swapped for a folder.
  storage->commit();
  const std::string file = source->fBlob.getFileName().c_str();
  fs::remove(file);
  fs::create_directory(file);  // opens, but every read fails
  BlobHolder* target = holder();
  try {
    target->fBlob = source->fBlob;
    FAIL() << "the copy succeeded";
  } catch (const OdbExceptionBase& e) {
    EXPECT_STREQ(e.what(), "Error duplicating blob.");
  }
  // The target of the failed copy was created after the commit, so the rollback discards it
  // together with whatever the copy had begun.
  storage->rollback();
  fs::remove(file);
}

}  // namespace
