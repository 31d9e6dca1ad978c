// The field transfer of synchronised blobs through real object streams: a
// client storage (A) sends to a second storage (B, a master that gives the
// sender's new objects its own ids), only changed pieces travel, received
// pieces set no marks, and the marks follow the transaction that cleared
// them. Also the shared state across rollbacks, copies, hostile piece lists
// and the conversion of version-0 objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "../Support/SyncBlobTestSupport.h"
#include "_OdbStream.h"
#include "_SyncBlobTransfer.h"

SYNC_TEST_REGISTER_CLASSES()

using namespace SyncBlobTest;
namespace fs = std::filesystem;
using Vexil::Odb::OdbBlobStream;

namespace {

using Pieces = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// The payload a blob puts after the rest of its object on a stream.
Bytes payload(std::uint32_t dataSize, const std::vector<std::pair<std::uint32_t, Bytes>>& pieces) {
  Bytes out;
  putU32(out, dataSize);
  for (const auto& [pos, bytes] : pieces) {
    putU32(out, pos);
    putU32(out, std::uint32_t(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  putU32(out, 0);
  putU32(out, 0);
  return out;
}

bool endsWith(const Bytes& bytes, const Bytes& tail) {
  return bytes.size() >= tail.size() && std::equal(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size()));
}

class BlobTransfer : public SyncBlobStorageTest {
protected:
  void SetUp() override {
    SyncBlobStorageTest::SetUp();
    // One storage per folder.
    fs::create_directory(dir.path("b"));
    other = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("b/store").c_str()), kMaxSize, false, kLockBudget);
    ASSERT_TRUE(other->open());
    other->commit();
  }
  void TearDown() override {
    if (manager().isInTransaction()) manager().rollback();
    other->close();
    other.reset();
    SyncBlobStorageTest::TearDown();
  }

  // A blob of A holding `content`, committed.
  SyncBlob* blobWith(const Bytes& content) {
    begin();
    SyncBlob* blob = newBlob();
    writeAt(blob, 0, content);
    commit();
    return blob;
  }
  // The object as A sends it, in a transaction of its own.
  Bytes send(SyncBlob* blob) {
    ByteStream out;
    begin();
    Vexil::Odb::writeObject(out, blob, true);
    commit();
    return out.data;
  }
  // B takes the object in (in place when it came before).
  SyncBlob* receive(const Bytes& bytes) {
    in.data = bytes;
    in.position = 0;
    other->beginTransaction();
    bool isNew = false;
    Vexil::Odb::OdbObject* object = Vexil::Odb::readObject(in, other.get(), isNew, true);
    other->commit();
    EXPECT_EQ(in.position, bytes.size());
    return dynamic_cast<SyncBlob*>(object);
  }
  Pieces piecesIn(SyncBlob* blob) {
    SyncBlobStream stream(blob);
    return piecesOf(stream);
  }

  std::unique_ptr<OdbStorage> other;
  // One input stream for B: it keeps the map of A's ids to B's.
  ByteStream in;
};

TEST_F(BlobTransfer, OnlyChangedPiecesTravelAndTheReceiverHasNoMarks) {
  const Bytes content = pattern(10000, 1);
  SyncBlob* a = blobWith(content);
  EXPECT_EQ(piecesIn(a), (Pieces{{0, 10000}}));

  // First: everything was written, so everything travels.
  const Bytes first = send(a);
  EXPECT_TRUE(endsWith(first, payload(10000, {{0, content}})));
  EXPECT_EQ(piecesIn(a), Pieces{});
  SyncBlob* b = receive(first);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->getId(), a->getId());
  EXPECT_EQ(contentOf(b), content);
  EXPECT_EQ(markedBlocksInFile(fileOf(b)), std::vector<std::uint32_t>{});
  EXPECT_EQ(fs::file_size(fileOf(b)), 10512u);

  // A second send in the same state carries no piece.
  const Bytes idle = send(a);
  EXPECT_TRUE(endsWith(idle, payload(10000, {})));
  const std::size_t objectPart = idle.size() - payload(10000, {}).size();

  // A change of 100 bytes in block 1 sends block 1 alone.
  begin();
  const Bytes change = pattern(100, 9);
  writeAt(a, 5000, change);
  commit();
  Bytes expected = content;
  std::copy(change.begin(), change.end(), expected.begin() + 5000);
  const Bytes second = send(a);
  const Bytes block1(expected.begin() + 3584, expected.begin() + 3584 + 4096);
  const Bytes changed = payload(10000, {{3584, block1}});
  EXPECT_TRUE(endsWith(second, changed));
  EXPECT_EQ(second.size(), objectPart + changed.size());
  const std::uint64_t piecesBefore = Vexil::Sync::SyncBlobTransfer::receivedPieceCount();
  EXPECT_EQ(receive(second), b);
  EXPECT_EQ(Vexil::Sync::SyncBlobTransfer::receivedPieceCount() - piecesBefore, 1u);
  EXPECT_EQ(contentOf(b), expected);
  EXPECT_EQ(markedBlocksInFile(fileOf(b)), std::vector<std::uint32_t>{});
  EXPECT_EQ(piecesIn(a), Pieces{});
}

// One byte behind SL block 1: the zero gap is neither marked nor sent, and
// the receiver's file is as large and as sparse as the sender's.
TEST_F(BlobTransfer, AFarByteTravelsAsItsBlockAlone) {
  constexpr std::uint32_t kFar = 0xCFFE00 + 0x8000000 + 10;
  SyncBlob* a = blobWith({42});
  begin();
  writeAt(a, kFar, {43});
  commit();
  const Bytes sent = send(a);
  const std::uint32_t farBlock = Format::blockOf(kFar);
  Bytes block(kFar + 1 - Format::blockStart(farBlock), 0);
  block.back() = 43;
  Bytes block0(3584, 0);
  block0[0] = 42;
  EXPECT_TRUE(endsWith(sent, payload(kFar + 1, {{0, block0}, {Format::blockStart(farBlock), block}})));
  EXPECT_EQ(markedBlocksInFile(fileOf(a)), std::vector<std::uint32_t>{});
  SyncBlob* b = receive(sent);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(fs::file_size(fileOf(b)), fs::file_size(fileOf(a)));
  EXPECT_EQ(markedBlocksInFile(fileOf(b)), std::vector<std::uint32_t>{});
  SyncBlobStream stream(b);
  std::uint8_t first = 0;
  std::uint8_t last = 0;
  stream._read(&first, 1);
  stream.seekData(kFar, 0);
  stream._read(&last, 1);
  EXPECT_EQ(first, 42);
  EXPECT_EQ(last, 43);
}

TEST_F(BlobTransfer, ARollbackOfTheSendBringsTheMarksBack) {
  SyncBlob* a = blobWith(pattern(5000, 2));
  begin();
  ByteStream out;
  Vexil::Odb::writeObject(out, a, true);
  EXPECT_EQ(piecesIn(a), Pieces{});
  rollback();
  EXPECT_EQ(piecesIn(a), (Pieces{{0, 5000}}));
  EXPECT_EQ(markedBlocksInFile(fileOf(a)), (std::vector<std::uint32_t>{0, 1}));
}

// Pieces from the peer are checked before a byte is written; sizes below
// and above the content cut it and extend it with zeros.
TEST_F(BlobTransfer, ReceivedPieceListsAreCheckedAndApplied) {
  const Bytes content = pattern(10000, 3);
  SyncBlob* a = blobWith(content);
  const Bytes first = send(a);
  SyncBlob* b = receive(first);
  ASSERT_NE(b, nullptr);
  const std::size_t objectPart = first.size() - payload(10000, {{0, content}}).size();
  const Bytes objectBytes(first.begin(), first.begin() + std::ptrdiff_t(objectPart));
  const auto withPayload = [&](const Bytes& tail) {
    Bytes bytes = objectBytes;
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
  };
  const auto raw = [](std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words) putU32(out, w);
    return out;
  };

  struct Bad {
    const char* name;
    Bytes tail;
  };
  const std::vector<Bad> bad = {
      {"size above the largest", raw({Format::MAX_DATA_SIZE + 1u, 0, 0})},
      {"offset and length overflow", raw({10000, 0xFFFFFFF0u, 0x20, 0, 0})},
      {"piece beyond the size", raw({10000, 9000, 2000, 0, 0})},
      {"end mark with an offset", raw({10000, 5, 0})},
  };
  for (const Bad& c : bad) {
    in.data = withPayload(c.tail);
    in.position = 0;
    other->beginTransaction();
    bool isNew = false;
    const std::string error =
        errorOf<SyncBlobError>([&] { Vexil::Odb::readObject(in, other.get(), isNew, true); });
    EXPECT_NE(error.find("received pieces are broken"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(fs::file_size(fileOf(b)), 10512u) << c.name;
    EXPECT_EQ(contentOf(b), content) << c.name;
    other->rollback();
  }

  Bytes shorter(content.begin(), content.begin() + 100);
  EXPECT_EQ(receive(withPayload(payload(100, {}))), b);
  EXPECT_EQ(contentOf(b), shorter);
  Bytes longer = shorter;
  longer.resize(20000, 0);
  std::fill(longer.begin() + 50, longer.begin() + 60, 7);
  EXPECT_EQ(receive(withPayload(payload(20000, {{50, Bytes(10, 7)}}))), b);
  EXPECT_EQ(contentOf(b), longer);
  EXPECT_EQ(markedBlocksInFile(fileOf(b)), std::vector<std::uint32_t>{});
}

TEST_F(BlobTransfer, ACopyHasItsOwnBlobAndEveryBlockMarked) {
  const Bytes content = pattern(9000, 4);
  SyncBlob* source = blobWith(content);
  send(source);  // clears the source's marks
  begin();
  SyncBlob* copy = newBlob();
  writeAt(copy, 0, pattern(20000, 5));  // replaced, not overlaid
  *copy = *source;
  commit();
  EXPECT_NE(copy->getBlob().getId(), source->getBlob().getId());
  EXPECT_EQ(contentOf(copy), content);
  EXPECT_EQ(piecesIn(copy), (Pieces{{0, 9000}}));
  EXPECT_EQ(piecesIn(source), Pieces{});
}

// An info made in the rolled-back transaction loses its file: its streams
// fail, their end writes nothing, and a later stream gets a new info. An
// info made earlier keeps its file and reads the restored header.
TEST_F(BlobTransfer, ARollbackDropsTheInfosOfItsTransaction) {
  SyncBlob* blob = blobWith(pattern(3000, 6));
  SyncBlob* older = blobWith(pattern(2000, 7));
  begin();
  auto early = std::make_unique<SyncBlobStream>(older);
  commit();

  begin();
  auto kept = std::make_unique<SyncBlobStream>(blob);
  kept->seekData(3000, 0);
  kept->_write("more", 4);
  early->seekData(2000, 0);
  early->_write("more", 4);
  SyncBlob* fresh = newBlob();
  auto freshStream = std::make_unique<SyncBlobStream>(fresh);
  rollback();

  EXPECT_FALSE(kept->isValid());
  EXPECT_FALSE(freshStream->isValid());
  EXPECT_EQ(streams()->findInfo(blob->getBlob().getId()), nullptr);
  char byte;
  EXPECT_EQ(errorOf<SyncBlobInvalid>([&] { kept->_read(&byte, 1); }), "SyncBlobStream::_read. Invalid blob stream.");
  EXPECT_EQ(errorOf<SyncBlobInvalid>([&] { kept->seekData(0, 0); }), "SyncBlob::Seek - Invalid blob stream.");
  EXPECT_EQ(errorOf<SyncBlobInvalid>([&] { kept->_write("x", 1); }), "SyncBlobStream::_write. Invalid blob stream.");
  freshStream.reset();

  // The earlier info: same file, the header as the rollback left it.
  ASSERT_TRUE(early->isValid());
  EXPECT_EQ(early->dataSize(), 2000u);
  EXPECT_EQ(piecesOf(*early), (Pieces{{0, 2000}}));

  begin();
  {
    SyncBlobStream again(blob);
    EXPECT_NE(again.blobInfo(), kept->blobInfo());
    EXPECT_EQ(again.dataSize(), 3000u);
    // Releasing the dropped info leaves the new one in its place.
    kept.reset();
    EXPECT_EQ(streams()->findInfo(blob->getBlob().getId()), again.blobInfo());
  }
  commit();
  early.reset();
  EXPECT_EQ(streams()->infoCount(), 0u);
  EXPECT_EQ(contentOf(blob), pattern(3000, 6));
}

// A store written by a client whose SyncBlob was version 0 (plain blobs):
// the open converts each blob with every block marked, through a private
// temporary file that does not outlive the conversion.
class BlobUpgrade : public SyncBlobStorageTest {
protected:
  bool openAtSetUp() const override { return false; }
  void TearDown() override {
    SyncBlob::classDescriptor.classVersion = 1;
    if (saved) ::setenv("TMPDIR", saved->c_str(), 1);
    else ::unsetenv("TMPDIR");
    SyncBlobStorageTest::TearDown();
  }
  std::optional<std::string> saved = std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
};

TEST_F(BlobUpgrade, AVersionZeroBlobBecomesASynchronisedFileWithEveryBlockMarked) {
  const Bytes content = pattern(10000, 8);
  SyncBlob::classDescriptor.classVersion = 0;
  openStore();
  begin();
  SyncBlob* blob = newBlob();
  {
    OdbBlobStream plain(blob->getBlob());
    plain.writeExact(content.data(), unsigned(content.size()));
  }
  const std::uint32_t id = blob->getId();
  commit();
  closeStore();

  SyncBlob::classDescriptor.classVersion = 1;
  const std::string temp = dir.path("tmp");
  fs::create_directory(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  openStore();
  blob = dynamic_cast<SyncBlob*>(storage->getObject(id));
  ASSERT_NE(blob, nullptr);
  const std::string file = fileOf(blob);
  EXPECT_EQ(fs::file_size(file), 10512u);
  const Bytes header = fileBytes(file, 0, 512);
  EXPECT_TRUE(Format::headerIsValid(header.data()));
  EXPECT_EQ(Format::dataSize(header.data()), 10000u);
  EXPECT_EQ(markedBlocksInFile(file), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(contentOf(blob), content);
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
