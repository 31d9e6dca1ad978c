// The server build's synchronised blob stream: data positions land at the
// specified file offsets (sparse files), every committed change stamps its
// blocks with the transaction's stamp, and the piece search answers a client
// the blocks changed since its stamp minus its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "_OdbBlob.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobServerLayout.h"
#include "_SyncBlobStream.h"
#include "_SyncServerMngr.h"
#include "Tests/Support/TempDir.h"

namespace {

using namespace Vexil::Sync;
using Vexil::Odb::OdbStorage;

SyncTimeStamp stamp(std::uint64_t v) { return SyncTimeStamp::of(v); }

class ServerBlobStream : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), 0x1400000, false, 20);
    manager().init(storage.get());
    ASSERT_TRUE(storage->open());
    manager().attachSessionContext();
    ASSERT_TRUE(storage->beginTransaction());
    manager().sessionContext()->commitTimeStamp = stamp(10);
    // The group first: one object is built at a time.
    const std::uint32_t group = (new (storage.get()) SyncGroupId)->getId();
    blob = new (storage.get()) SyncBlob(group);
    commit();
  }
  void TearDown() override {
    manager().detachSessionContext();
    storage->close();
    manager().shutdown();
  }
  static SyncServerManager& manager() { return SyncServerManager::instance(); }

  void commit() {
    ASSERT_EQ(storage->commit(), 1);
    ASSERT_TRUE(storage->beginTransaction());
  }
  // One transaction under the stamp `value` (a request takes its stamp first).
  void writeAt(std::uint32_t pos, std::uint32_t size, char fill, std::uint64_t value) {
    manager().sessionContext()->commitTimeStamp = stamp(value);
    writeAt(pos, size, fill);
    commit();
  }
  void writeAt(std::uint32_t pos, std::uint32_t size, char fill) {
    SyncBlobStream stream(blob);
    std::vector<char> bytes(size, fill);
    stream.seekData(pos, 0);
    ASSERT_EQ(stream._write(bytes.data(), size), size);
  }
  struct Piece {
    std::uint32_t pos, size;
    bool operator==(const Piece&) const = default;
  };
  std::vector<Piece> pieces(std::uint64_t from, const SyncTimeStampSet* skip = nullptr) {
    SyncBlobStream stream(static_cast<const SyncBlob*>(blob));
    SyncBlobStream::FindModifiedPiece fmp;
    std::vector<Piece> found;
    for (bool more = stream.findFirstModifiedPiece(fmp, stamp(from), skip); more;
         more = stream.findNextModifiedPiece(fmp))
      found.push_back({fmp.pos(), fmp.size()});
    return found;
  }
  // The raw byte at a file offset.
  char fileByte(std::int64_t offset) {
    Vexil::Odb::OdbBlobStream raw(static_cast<const Vexil::Odb::OdbBlob&>(blob->getBlob()));
    char c = 0;
    EXPECT_EQ(raw.seek(int(offset), 0), offset);
    EXPECT_EQ(raw.read(&c, 1), 1);
    return c;
  }

  Vexil::Testing::TempDir dir{"serverblob"};
  std::unique_ptr<OdbStorage> storage;
  SyncBlob* blob = nullptr;
};

TEST_F(ServerBlobStream, DataPositionsLandAtTheirFileOffsets) {
  struct Case {
    std::uint32_t pos;
    std::int64_t offset;
  };
  const Case cases[] = {{0, 512},
                        {212479, 0x33FFF},
                        {212480, 0x35000},
                        {2309631, 0x234FFF},
                        {2309632, 0x237000},
                        {1073954304, 0x40237000}};
  char fill = 'a';
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    EXPECT_EQ(ServerBlobLayout::dataPosToFilePos(c.pos), c.offset);
    writeAt(c.pos, 1, fill, 20 + std::uint64_t(fill));
    EXPECT_EQ(fileByte(c.offset), fill);
    SyncBlobStream stream(blob);
    stream.seekData(c.pos, 0);
    char back = 0;
    EXPECT_EQ(stream._read(&back, 1), 1u);
    EXPECT_EQ(back, fill);
    ++fill;
  }
  // The file stays sparse: a gigabyte of data takes little room.
  EXPECT_EQ(blob->getBlob().getSize(), 0x40237001);
}

TEST_F(ServerBlobStream, ClientAtFirstGetsEverythingAsOnePiece) {
  writeAt(0, 10000, 'x', 11);
  const std::uint32_t size = 10000;
  EXPECT_EQ(pieces(SyncTimeStamp::kDefault), (std::vector<Piece>{{0, size}}));
  EXPECT_TRUE(pieces(12).empty());
  SyncBlobStream stream(static_cast<const SyncBlob*>(blob));
  SyncBlobStream::FindModifiedPiece full;
  ASSERT_TRUE(stream.getFull(full));
  EXPECT_EQ(full.pos(), 0u);
  EXPECT_EQ(full.size(), size);
}

TEST_F(ServerBlobStream, OwnBlocksInTheSkipSetSplitAPiece) {
  // Blocks 0 to 4 under stamp 11, then block 2 by the client's own stamp 12.
  writeAt(0, 5 * 4096 - 512, 'x', 11);
  writeAt(2 * 4096 - 512, 4096, 'y', 12);
  const SyncTimeStampSet own = {stamp(12)};
  EXPECT_EQ(pieces(11, &own), (std::vector<Piece>{{0, 2 * 4096 - 512}, {3 * 4096 - 512, 2 * 4096}}));
  // A piece from block 0 is 512 bytes shorter than its blocks.
  EXPECT_EQ(pieces(12), (std::vector<Piece>{{2 * 4096 - 512, 4096}}));
  EXPECT_TRUE(pieces(13).empty());
}

TEST_F(ServerBlobStream, GrowthStampsTheNextIndexLevels) {
  // Past data block 52 the stamps go to SL block 0.
  writeAt(0, 212480 + 100, 'x', 11);
  SyncBlobStream stream(static_cast<const SyncBlob*>(blob));
  EXPECT_EQ(stream.blockStamp(51).value(), 11u);
  EXPECT_EQ(stream.blockStamp(52).value(), 11u);
  // Past 2,309,632 bytes the TL level keeps the newest stamp per SL block.
  writeAt(2309632 + 10, 1, 'z', 12);
  SyncBlobStream again(static_cast<const SyncBlob*>(blob));
  EXPECT_EQ(again.blockStamp(564).value(), 12u);
  EXPECT_EQ(again.tlStamp(1).value(), 12u);
  const std::vector<Piece> since12 = pieces(12);
  ASSERT_FALSE(since12.empty());
  EXPECT_EQ(since12.back().pos + since12.back().size, 2309632u + 11);
}

TEST_F(ServerBlobStream, ASearchMeetingUnstampedChangesFails) {
  writeAt(0, 100, 'x', 11);
  manager().sessionContext()->commitTimeStamp = stamp(12);
  SyncBlobStream writer(blob);
  char c = 'q';
  writer.seekData(0, 0);
  writer._write(&c, 1);
  SyncBlobStream::FindModifiedPiece fmp;
  fmp.dataSize = writer.dataSize();
  std::uint32_t block = 0;
  EXPECT_THROW(writer.findAboveNextTimeStamp(fmp, block), SyncBlobError);
}

}  // namespace

namespace {

class ByteOut : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  std::vector<std::uint8_t> bytes;
};

// A blob of a group the answer sends whole (asked for by id, or followed
// after an object moved into it) travels whole: the client has nothing of
// it. In a group the client holds, only what changed since its stamp.
TEST_F(ServerBlobStream, ABlobOfAGroupSentWholeTravelsWhole) {
  writeAt(0, 20000, 'a', 11);
  writeAt(30000, 100, 'b', 12);
  ASSERT_EQ(pieces(12).size(), 1u);
  SyncSessionContext* session = manager().sessionContext();
  session->clientTimeStamp = stamp(12);
  const auto sent = [&] {
    ByteOut out;
    Vexil::Odb::writeObject(out, blob, true);
    return out.bytes;
  };
  const std::vector<std::uint8_t> changed = sent();
  session->fullGroupId = blob->groupId();
  const std::vector<std::uint8_t> asked = sent();
  session->fullGroupId = 0;
  session->followedGroups = {blob->groupId()};
  const std::vector<std::uint8_t> followed = sent();
  session->followedGroups.clear();
  EXPECT_GT(asked.size(), changed.size());
  EXPECT_EQ(followed, asked);
}

}  // namespace
