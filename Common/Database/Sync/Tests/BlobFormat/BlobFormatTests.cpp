// The synchronised blob file in the client layout: file shapes and marks of
// writes, the piece search, size changes, positions and broken headers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "../Support/SyncBlobTestSupport.h"
#include "_OdbBlob.h"

SYNC_TEST_REGISTER_CLASSES()

using namespace SyncBlobTest;
namespace fs = std::filesystem;
using Vexil::Odb::OdbBlobStream;

namespace {

using Pieces = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Gives these tests their own suite name and is the common base of the two parameterised suites
// below.
class BlobFormat : public SyncBlobStorageTest {};

// One write of `size` patterned bytes at data offset `pos`; data offsets do not count the header
// or the SL blocks.
struct Write {
  std::uint32_t pos;
  std::uint32_t size;
};

// The writes of one case and the file they must leave. fileSize counts the 512-byte header and any
// SL block crossed, dataSize only the content. Writes of a case must not overlap, since each one
// is read back and compared whole.
struct ShapeCase {
  const char* name;
  std::vector<Write> writes;
  std::int64_t fileSize;
  std::uint32_t dataSize;
  std::vector<std::uint32_t> marked;
  // Data offsets whose file positions are checked to hold their bytes.
  std::vector<std::pair<std::uint32_t, std::int64_t>> placed;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class FileShapes : public BlobFormat, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(FileShapes, WritesGiveTheFileAndMarks) {
  const ShapeCase& c = GetParam();
  begin();
  SyncBlob* blob = newBlob();
  // Keeps each pattern for the comparisons after the commit. The pattern is built from the write's
  // offset as well as its size.
  std::vector<Bytes> written;
  {
    // The stream lives in its own scope so that it is closed, and the shared header written,
    // before the commit. With no writes, as in NewBlob, it is merely opened and closed.
    SyncBlobStream stream(blob);
    for (const Write& w : c.writes) {
      written.push_back(pattern(w.size, w.pos));
      stream.seekData(w.pos, 0);
      EXPECT_EQ(stream._write(written.back().data(), w.size), w.size);
    }
  }
  commit();
  const std::string file = fileOf(blob);
  EXPECT_EQ(std::int64_t(fs::file_size(file)), c.fileSize);
  // The underlying blob counts the whole file, header included, not just the data size.
  EXPECT_EQ(blob->getBlob().getSize(), std::uint64_t(c.fileSize));
  const Bytes header = fileBytes(file, 0, 512);
  EXPECT_TRUE(Format::headerIsValid(header.data()));
  EXPECT_EQ(header[10], 1);
  EXPECT_EQ(Format::dataSize(header.data()), c.dataSize);
  EXPECT_EQ(markedBlocksInFile(file), c.marked);
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    for (const auto& [offset, filePos] : c.placed) {
      const Write& w = c.writes[i];
      // Skips offsets outside this write, because its pattern holds no byte to compare for them.
      if (offset < w.pos || offset >= w.pos + w.size) continue;
      EXPECT_EQ(fileBytes(file, filePos, 1).at(0), written[i][offset - w.pos]) << offset;
    }
  }
  // The stream reads back what was written.
  for (std::size_t i = 0; i < c.writes.size(); ++i) {
    SyncBlobStream stream(blob);
    stream.seekData(c.writes[i].pos, 0);
    Bytes back(c.writes[i].size);
    stream.readExact(back.data(), unsigned(back.size()));
    EXPECT_EQ(back, written[i]);
  }
  if (c.fileSize > 0x100000) {
    // The zero gap and SL block 0 take no disk space.
    struct stat st {};
    // st_blocks counts units of 512 bytes, so the product is the space really taken on disk. The
    // far cases write at most 5000 bytes into a file of about 13 MB, which must stay well under
    // half allocated.
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_LT(std::int64_t(st.st_blocks) * 512, c.fileSize / 2);
  }
}

// Block 0 holds 3584 bytes, filling the first 4096 of the file together with the header; later
// blocks hold 4096. Block 3328 would start at file position 0xCFFE00 + 512 = 0xD00000, but SL
// block 0 lies there, so its data starts at 0xD01000. In BlockBoundaries, two bytes at 3583 touch
// blocks 0 and 1, and the byte at 7680 opens block 2.
INSTANTIATE_TEST_SUITE_P(
    Shapes, FileShapes,
    ::testing::Values(
        ShapeCase{"NewBlob", {}, 512, 0, {}, {}},
        ShapeCase{"OneByteAtZero", {{0, 1}}, 513, 1, {0}, {{0, 512}}},
        ShapeCase{"OneByteBehindSlBlockZero", {{0xCFFE00, 1}}, 0xD01001, 0xCFFE01, {3328}, {{0xCFFE00, 0xD01000}}},
        ShapeCase{"AcrossSlBlockZero",
                  {{0xCFFE00 - 3584, 5000}},
                  0xD01000 + 1416,
                  0xCFFE00 - 3584 + 5000,
                  {3327, 3328},
                  {{0xCFFE00 - 3584, 0xCFFE00 - 3584 + 512}, {0xCFFDFF, 0xCFFFFF}, {0xCFFE00, 0xD01000}}},
        ShapeCase{"BlockBoundaries", {{3583, 2}, {3584 + 4096, 1}}, 512 + 3584 + 4097, 3584 + 4097, {0, 1, 2}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The SL block the gap crossed holds no mark but the one written.
TEST_F(BlobFormat, SlBlockZeroHoldsOnlyTheWrittenMark) {
  begin();
  SyncBlob* blob = newBlob();
  // Data offset 0xCFFE00 is the first byte of block 3328, the first block whose mark is kept in SL
  // block 0 rather than in the header bitmap.
  writeAt(blob, 0xCFFE00, {7});
  commit();
  const Bytes sl = fileBytes(fileOf(blob), Layout::kFirstSysBlockPos, 4096);
  Bytes expected(4096, 0);
  // Block 3328 has the lowest bit of the first byte; the other 4095 bytes must read as zeros.
  expected[0] = 1;
  EXPECT_EQ(sl, expected);
}

// Each expected piece is a data offset and a length. Neighbouring marked blocks join into one
// piece, and the last piece is cut at the data end.
struct PieceCase {
  const char* name;
  std::uint32_t dataSize;
  std::vector<std::uint32_t> marked;
  Pieces pieces;
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

class PieceSearch : public BlobFormat, public ::testing::WithParamInterface<PieceCase> {};

TEST_P(PieceSearch, FindsMaximalRunsOfMarkedBlocks) {
  const PieceCase& c = GetParam();
  begin();
  SyncBlob* blob = newBlob();
  SyncBlobStream stream(blob);
  // With a size of 0 the blob stays as created, which covers the search over empty content.
  if (c.dataSize) {
    // Unmarked content, then the marks the case asks for.
    stream.chsizeInt(c.dataSize);
    for (std::uint32_t b : c.marked) stream.markBlockModified(b);
  }
  EXPECT_EQ(piecesOf(stream), c.pieces);
}

// With 10000 bytes, block 1 starts at 3584 and block 2 at 7680, so marks 1 and 2 give one piece of
// 10000 - 3584 = 6416 bytes. An SL block holds 4096 * 8 = 32768 marks, so SL block 0 ends with
// block 3328 + 32767 and the next mark lies in SL block 1.
INSTANTIATE_TEST_SUITE_P(
    Table, PieceSearch,
    ::testing::Values(PieceCase{"BlocksOneAndTwo", 10000, {1, 2}, {{3584, 6416}}},
                      PieceCase{"BlocksZeroAndTwo", 10000, {0, 2}, {{0, 3584}, {7680, 2320}}},
                      PieceCase{"NoMarks", 10000, {}, {}},
                      PieceCase{"EmptyContent", 0, {}, {}},
                      PieceCase{"AllBlocks", 10000, {0, 1, 2}, {{0, 10000}}},
                      // A run across the header bitmap's end into SL block 0.
                      PieceCase{"AcrossSlBlockZero", 0xCFFE00 + 5000, {3327, 3328}, {{0xCFEE00, 4096 + 4096}}},
                      PieceCase{"OnlyBehindSlBlockZero", 0xCFFE00 + 10000, {3329}, {{0xCFFE00 + 4096, 4096}}},
                      // A run from SL block 0 into SL block 1.
                      PieceCase{"AcrossSlBlockOne",
                                0xCFFE00 + 0x8000000 + 5000,
                                {3328 + 32767, 3328 + 32768},
                                {{0xCFFE00 + 0x8000000 - 4096, 8192}}},
                      // Marks of blocks past the data end do not count.
                      PieceCase{"MarkPastTheEnd", 10000, {1, 7}, {{3584, 4096}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlobFormat, ShrinkingKeepsMarksButTheSearchIgnoresThem) {
  begin();
  SyncBlob* blob = newBlob();
  SyncBlobStream stream(blob);
  stream.chsizeInt(10000);
  stream.markBlockModified(2);
  SyncBlobStream other(blob);
  other.seekData(5000, 0);
  // 100 bytes need only block 0, so the mark of block 2 now lies past the end: the bit stays set,
  // but the search yields nothing.
  stream.chsize(100);
  EXPECT_EQ(stream.dataSize(), 100u);
  EXPECT_EQ(piecesOf(stream), Pieces{});
  EXPECT_TRUE(stream.isBlockModified(2));
  // The shared header moved; the other stream's position is its own.
  EXPECT_EQ(other.dataSize(), 100u);
  EXPECT_EQ(other.position(), 5000u);
  // The position 5000 is past the new end, so nothing is read and the null buffer is never written
  // to.
  EXPECT_EQ(other.read(nullptr, 10), 0);
  // Growing again reads zeros and marks nothing.
  stream.chsize(300);
  Bytes back(300);
  stream.seekData(0, 0);
  EXPECT_EQ(stream._read(back.data(), 300), 300u);
  EXPECT_EQ(back, Bytes(300, 0));
  EXPECT_EQ(piecesOf(stream), Pieces{});
  commit();
  // The 512-byte header plus 300 bytes of data.
  EXPECT_EQ(fs::file_size(fileOf(blob)), 812u);
}

TEST_F(BlobFormat, ShrinkingBelowACachedSlBlockNeverWritesItBack) {
  begin();
  SyncBlob* blob = newBlob();
  {
    SyncBlobStream stream(blob);
    // This offset lies in block 3328, so writing there sets a mark in SL block 0. The cut to 100
    // bytes then removes that SL block from the file while the stream is still open.
    stream.seekData(0xCFFE00 + 10, 0);
    const std::uint8_t byte = 9;
    stream._write(&byte, 1);
    stream.chsize(100);
  }
  commit();
  // Writing the SL block back at close would stretch the file beyond 0xD00000; it has to stay at
  // 512 + 100 bytes.
  EXPECT_EQ(fs::file_size(fileOf(blob)), 612u);
  EXPECT_EQ(contentOf(blob), Bytes(100, 0));
}

TEST_F(BlobFormat, StreamPositionsStayBelowTheLargestSize) {
  begin();
  SyncBlob* blob = newBlob();
  writeAt(blob, 0, pattern(100, 1));
  SyncBlobStream stream(blob);
  stream.seekData(40, 0);
  // A refused seek leaves the position alone and returns it. The next call must not wrap round: 40
  // + 0xFFFFFFFF in 32 bits would give 39. Even seek(-1, 1) is refused and stays at 40.
  EXPECT_EQ(stream.seekData(Format::MAX_DATA_SIZE, 0), 40u);
  EXPECT_EQ(stream.seekData(0xFFFFFFFF, 1), 40u);
  EXPECT_EQ(stream.seek(-1, 1), 40);
  // Mode 2 counts from the data end, 100 + 10, so a position past the end is allowed.
  EXPECT_EQ(stream.seekData(10, 2), 110u);
  EXPECT_EQ(errorOf<SyncBlobError>([&] { stream.seekData(0, 3); }), "SyncBlob::seek Invalid SeekMode");
  // Reading at and past the end gives nothing, across it the bytes up to it.
  Bytes buffer(50);
  stream.seekData(100, 0);
  EXPECT_EQ(stream._read(buffer.data(), 50), 0u);
  stream.seekData(200, 0);
  EXPECT_EQ(stream._read(buffer.data(), 50), 0u);
  stream.seekData(80, 0);
  EXPECT_EQ(stream._read(buffer.data(), 50), 20u);
  EXPECT_EQ(stream.position(), 100u);
}

// Writes are cut at the largest size; the far end of the layout is reached
// with 64-bit positions (file position 0x7FC0E0FF).
TEST_F(BlobFormat, AWriteIsCutAtTheLargestDataSize) {
  begin();
  SyncBlob* blob = newBlob();
  {
    SyncBlobStream stream(blob);
    // One byte below the limit leaves room for just one of the ten bytes; the next write starts at
    // the limit and stores none.
    stream.seekData(Format::MAX_DATA_SIZE - 1, 0);
    const Bytes bytes = pattern(10, 3);
    EXPECT_EQ(stream._write(bytes.data(), 10), 1u);
    EXPECT_EQ(stream.dataSize(), Format::MAX_DATA_SIZE);
    EXPECT_EQ(stream._write(bytes.data(), 10), 0u);
    EXPECT_TRUE(stream.isBlockModified(Format::blockOf(Format::MAX_DATA_SIZE - 1)));
    EXPECT_EQ(errorOf<SyncBlobError>([&] { stream.chsizeInt(Format::MAX_DATA_SIZE + 1u); }),
              "SyncBlobStream::chsizeInt. Size exceeds the largest data size.");
    // The refused size change must leave the data size as it was.
    EXPECT_EQ(stream.dataSize(), Format::MAX_DATA_SIZE);
  }
  commit();
  EXPECT_EQ(fs::file_size(fileOf(blob)), 0x7FC0E0FFu);
  const auto marked = markedBlocksInFile(fileOf(blob));
  EXPECT_EQ(marked, std::vector<std::uint32_t>{Format::blockOf(Format::MAX_DATA_SIZE - 1)});
}

TEST_F(BlobFormat, AReadOnlyStreamRefusesChanges) {
  begin();
  SyncBlob* blob = newBlob();
  const SyncBlob* constBlob = blob;
  // The const pointer is what makes this stream read-only; the blob itself is an ordinary new one.
  SyncBlobStream stream(constBlob);
  const std::uint8_t byte = 1;
  EXPECT_EQ(errorOf<SyncBlobError>([&] { stream._write(&byte, 1); }),
            "SyncBlobStream::writeInt. Write permission denied.");
  EXPECT_EQ(errorOf<SyncBlobError>([&] { stream.chsize(5); }),
            "SyncBlobStream::chsizeInt. Write permission denied.");
  EXPECT_EQ(stream.dataSize(), 0u);
}

// Header damage is found when the first stream reads the header.
TEST_F(BlobFormat, BrokenHeadersAreRefused) {
  // Bytes to put at a file position, header included, and the message the next open must give.
  struct Damage {
    const char* name;
    std::uint32_t pos;
    Bytes bytes;
    const char* error;
  };
  // The intact file has 512 + 100 = 612 bytes, so one byte at position 612 makes it 613, which no
  // longer fits the data size of 100 in the header.
  const std::vector<Damage> damages = {
      {"signature", 0, {'X'}, "SyncBlob::Invalid file or file header is corrupt"},
      {"checksum", 13, {0x55}, "SyncBlob::Invalid file or file header is corrupt"},
      {"one byte too long", 512 + 100, {0}, "SyncBlob::Invalid file size or file header is corrupt"},
  };
  for (const Damage& d : damages) {
    // The intact blob is committed first, so the damage is the only change in the second
    // transaction, and the rollback ends it before the next case.
    begin();
    SyncBlob* blob = newBlob();
    writeAt(blob, 0, pattern(100, 2));
    commit();
    begin();
    {
      // Writes through the plain blob stream, beneath the synchronised layer, which would
      // otherwise keep the header consistent itself.
      OdbBlobStream plain(blob->getBlob());
      plain.seek(int(d.pos), 0);
      plain.writeExact(d.bytes.data(), unsigned(d.bytes.size()));
    }
    EXPECT_EQ(errorOf<SyncBlobError>([&] { SyncBlobStream stream(blob); }), d.error) << d.name;
    // Nothing is left behind by the failed open.
    EXPECT_EQ(streams()->infoCount(), 0u) << d.name;
    rollback();
  }
}

TEST_F(BlobFormat, StreamsOfOneBlobShareOneInfo) {
  begin();
  SyncBlob* a = newBlob();
  SyncBlob* b = newBlob();
  {
    SyncBlobStream first(a);
    SyncBlobStream second(a);
    // Infos are kept per blob: both streams of `a` hold the same one with a count of 2, and
    // opening `b` adds a second info.
    ASSERT_EQ(first.blobInfo(), second.blobInfo());
    EXPECT_EQ(first.blobInfo()->refCount, 2u);
    SyncBlobStream third(b);
    EXPECT_EQ(streams()->infoCount(), 2u);
    // Size and marks live in the shared info, so the second stream sees them at once, while its
    // position stays at 0.
    first._write("abc", 3);
    EXPECT_EQ(second.dataSize(), 3u);
    EXPECT_TRUE(second.isBlockModified(0));
    EXPECT_EQ(second.position(), 0u);
    {
      // Allocated so that it can be closed while two other streams of the blob are still open. It
      // appends one byte to "abc", and the header on disk must show 4 before the last stream
      // closes and before the commit.
      auto* closing = new SyncBlobStream(a);
      closing->seekData(3, 0);
      closing->_write("d", 1);
      delete closing;
    }
    // Closing a stream wrote the shared header.
    EXPECT_EQ(Format::dataSize(fileBytes(fileOf(a), 0, 512).data()), 4u);
  }
  // The last stream of each blob takes the info away with it.
  EXPECT_EQ(streams()->infoCount(), 0u);
  commit();
}

}  // namespace
