// The field transfer beyond the mode tables: owned-only enumeration of a
// whole object, incoming id translation, and the raw-data transfer's block
// reuse and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ContainerTestSupport.h"
#include "_OdbStorageImp.h"
#include "_OdbObjectSet.h"
#include "_assert.h"

using namespace ContainerTest;
using Vexil::Debug::ExAssertFailed;

namespace {

class TransferEdge : public ::testing::Test {
protected:
  Leaf* leaf() { return new (storage.get()) Leaf; }
  std::uint32_t blockSize(const void* p) {
    void* body = nullptr;
    std::uint32_t size = 0;
    storage->imp()->getRawDataBlock(p, body, size);
    return size;
  }
  // Reads the member from `stream` as an object read does.
  void readText(MemoryStream& stream, Holder* into) {
    // The scope sets mode and stream, and the self-assignment then triggers the transfer: in a
    // stream-in mode the member takes its value from the stream and not from the right-hand side.
    // The mode ends with the scope.
    TransferModeScope scope(tmStreamIn, nullptr, nullptr, stream.inSide());
    into->fText = into->fText;
  }
  void pushU32(MemoryStream& s, std::uint32_t v) { s.write(&v, 4); }

  // Opened as a master. Incoming local ids can be translated only here; a slave refuses them, as
  // the TransferSlave test shows.
  OpenedStorage storage{false};
  Holder* holder = new (storage.get()) Holder;
};

TEST_F(TransferEdge, OwnedOnlyEnumerationReportsOwningSlotsOnly) {
  Leaf* owned = leaf();
  Leaf* referenced = leaf();
  holder->fRef = referenced;
  holder->fOwned = owned;
  // One reference of each kind goes in: a plain and an owning pointer, a pointer inside a vector
  // element, an id structure and the three pointer vectors.
  holder->fCells.append(Cell{1, {}, {}});
  holder->fCells[0].ref = referenced;
  holder->fAccess.append(IdValue{referenced->getId(), 1});
  holder->fChildren.append(owned);
  holder->fLinks.append(referenced);
  holder->fOwnedLinks.append(owned);

  OdbIdSlotList all, ownedOnly;
  holder->enumReferences(all, false);
  holder->enumReferences(ownedOnly, true);
  const std::uint32_t r = referenced->getId(), o = owned->getId();
  // The order is that of the holder's fields: fRef, fOwned, the cell's ref, fAccess, fChildren,
  // fLinks, fOwnedLinks. With owned only, fOwned, fChildren and fOwnedLinks remain.
  EXPECT_EQ(notedIds(all), (std::vector<std::uint32_t>{r, o, r, r, o, r, o}));
  EXPECT_EQ(notedIds(ownedOnly), (std::vector<std::uint32_t>{o, o, o}));
  // The slots are the object's own fields: writing through them changes it.
  all[0]->id = o;
  EXPECT_EQ(holder->fRef.getId(), o);
  // The enumeration leaves the default mode behind.
  EXPECT_EQ(transferMode(), tmCopy);

  OdbIdSet ids;
  holder->collectReferencedIds(ids, false);
  // Seven slots but two distinct ids; although fRef was just overwritten, other slots still name
  // the referenced leaf.
  EXPECT_EQ(ids.size(), 2u);
}

TEST_F(TransferEdge, IncomingIdsTranslateThroughTheStreamsMap) {
  MemoryStream stream;
  // Two references to one new object of the sender, a known object sent by
  // its global id, an unknown global id and a null pointer.
  const std::uint32_t sent[] = {5, 5, holder->getId(), 0x0A000000u, 0};
  for (std::uint32_t id : sent) pushU32(stream, id);
  std::vector<std::uint32_t> got;
  {
    TransferModeScope scope(tmStreamInNoBlobs, nullptr, nullptr, stream.inSide());
    for (std::size_t i = 0; i < std::size(sent); ++i) {
      // Each self-assignment consumes the next 4 bytes of the stream and leaves the translated id
      // in fRef.
      holder->fRef = holder->fRef;
      got.push_back(holder->fRef.getId());
    }
  }
  // 5 is local to the sender, so the first use reserves an id here and records it in
  // incomingIdMap. The second use finds that entry, which keeps both references on one object.
  EXPECT_NE(got[0], 5u);
  EXPECT_EQ(got[0], got[1]);
  // Reserved only: the object itself hasn't arrived yet.
  EXPECT_EQ(storage->checkId(got[0]), OdbStorage::isReservedId);
  EXPECT_EQ(*stream.incomingIdMap.lookup(5), got[0]);
  EXPECT_EQ(got[2], holder->getId());
  // Global ids pass through unchanged, even when no such object is known.
  EXPECT_EQ(got[3], 0x0A000000u);
  EXPECT_EQ(got[4], 0u);
  // The stream collects the ids it met as references; a null pointer adds none.
  EXPECT_TRUE(stream.inSide()->referencedIds.contains(got[0]));
  EXPECT_FALSE(stream.inSide()->referencedIds.contains(0));
}

TEST(TransferSlave, ALocalIdOfTheSenderIsRefusedBySlaves) {
  // Without an argument the storage opens as a slave.
  OpenedStorage slave;
  Holder* holder = new (slave.get()) Holder;
  MemoryStream stream;
  std::uint32_t local = 7;
  stream.write(&local, 4);
  TransferModeScope scope(tmStreamIn, nullptr, nullptr, stream.inSide());
  // The id is read within the assignment, so that is where the refusal is thrown.
  EXPECT_THROW(holder->fRef = holder->fRef, OdbStreamError);
}

TEST_F(TransferEdge, NullPointerSendsZero) {
  MemoryStream stream;
  {
    TransferModeScope scope(tmStreamOut, nullptr, nullptr, stream.outSide());
    holder->fRef = holder->fRef;
  }
  EXPECT_EQ(stream.bytes, (std::vector<unsigned char>{0, 0, 0, 0}));
  EXPECT_TRUE(stream.outSide()->referencedIds.empty());
}

TEST_F(TransferEdge, ReceivedBlocksReuseTheMembersBlockWithinHalfToAll) {
  // 16 characters give 16 | 3 = 19 for the capacity and 19 + 9 = 28 bytes for the block.
  holder->fText = "0123456789abcdef";  // capacity 19, a 28-byte block
  struct Case {
    std::uint32_t length;
    bool reused;
  };
  // 28-byte block: a received block of 14..28 bytes reuses it.
  const Case cases[] = {{11, true}, {15, true}, {3, false}, {20, false}};
  // The rows depend on their order, as each starts with the block the previous one left. Lengths
  // 11 and 15 need 20 and 24 bytes and stay in the 28-byte block. Length 3 needs 12, less than
  // half, and gets a new block; length 20 then needs 32, which no longer fits.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const char* before = holder->fText.c_str();
    const std::uint32_t beforeSize = blockSize(before);
    const std::string text(c.length, 'x');
    const std::uint32_t capacity = c.length | 3;
    MemoryStream stream;
    // The image as sent: block size, offset of the text within the block, then the block itself
    // with length, capacity and text.
    pushU32(stream, capacity + 9);
    pushU32(stream, 8);
    pushU32(stream, c.length);
    pushU32(stream, capacity);
    stream.write(text.c_str(), c.length);
    // Pads up to and including index capacity, so the NUL is there even when the length equals the
    // capacity. For length 20 and capacity 23 this writes 4 bytes.
    for (std::uint32_t i = c.length; i <= capacity; ++i) stream.write("", 1);
    readText(stream, holder);
    EXPECT_STREQ(holder->fText.c_str(), text.c_str());
    EXPECT_EQ(holder->fText.c_str() == before, c.reused);
    // A reused block keeps its larger size; only a new one has exactly the size received.
    EXPECT_EQ(blockSize(holder->fText.c_str()), c.reused ? beforeSize : capacity + 9);
  }
}

TEST_F(TransferEdge, ReceivedRawDataIsRefusedWhenItCannotBeSound) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> words;
    const char* message;
  };
  // The words are block size, text offset, length, capacity and text. An offset of 12 in a 12-byte
  // block already lies outside it, a length of 9 exceeds the capacity of 3, four nonzero text
  // bytes leave no room for the NUL, and the last row promises 12 bytes but sends 4.
  const Case cases[] = {
      {"too large", {0x7FFFFFF0u, 8}, "Data block too large in stream."},
      {"offset outside", {12, 12, 0, 3, 0}, "Invalid data block in stream."},
      {"length over capacity", {12, 8, 9, 3, 0}, "Invalid text in stream."},
      {"missing NUL", {12, 8, 1, 3, 0x41414141u}, "Invalid text in stream."},
      {"short stream", {12, 8, 1}, "No more data to read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a block in place, so that the null expected at the end proves the old
    // one was let go.
    holder->fText = "old";
    MemoryStream stream;
    for (std::uint32_t w : c.words) pushU32(stream, w);
    try {
      readText(stream, holder);
      ADD_FAILURE() << "no exception";
    } catch (const OdbStreamError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The member never points at a missing or half-read block.
    EXPECT_TRUE(rawDataOf(holder->fText).isNull());
  }
  // A size of 0 frees the block and leaves the null string.
  holder->fText = "old";
  MemoryStream stream;
  pushU32(stream, 0);
  // No offset follows a size of 0, so these 4 bytes are the whole image.
  readText(stream, holder);
  EXPECT_TRUE(rawDataOf(holder->fText).isNull());
}

// Copying between storages allocates in the destination's. When that fails, the error names the
// full storage and the target member stays null.
TEST(TransferFullStorage, CopyingIntoAStorageWithoutSpaceIsRefused) {
  OpenedStorage big;
  OpenedStorage small(true, 1 << 20, 1 << 20);
  Holder* source = new (big.get()) Holder;
  Holder* target = new (small.get()) Holder;
  // The copy needs 40003 + 9 = 40012 bytes in one piece.
  const std::string text(40000, 'y');
  source->fText = text.c_str();
  // Only after the target exists, since creating it needs space too.
  exhaustStorage(*small);
  try {
    target->fText = source->fText;
    FAIL() << "no exception";
  } catch (const OdbStorageFullError& e) {
    EXPECT_NE(std::string(e.what()).find("is full"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(rawDataOf(target->fText).isNull());
}

TEST_F(TransferEdge, DriversWithoutTheirDataFailAssertions) {
  struct Case {
    int mode;
    const char* expression;
  };
  // Each mode is paired with the condition its assertion text must contain: the stream modes need
  // a stream, the mapped copy an id map.
  const Case cases[] = {{tmStreamOut, "stream!=0"}, {tmStreamIn, "stream!=0"}, {tmCopyMapped, "idMap!=0"}};
  holder->fRef = holder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Sets the mode alone, without the stream or map that it works with.
    TransferModeScope scope(c.mode, nullptr);
    try {
      holder->fRef = holder->fRef;
      ADD_FAILURE() << "no assertion";
    } catch (const ExAssertFailed& e) {
      EXPECT_NE(std::string(e.what()).find(c.expression), std::string::npos) << e.what();
    }
  }
  // A plain copy has no meaning for a pointer vector as a whole and fails even though no data is
  // missing.
  TransferModeScope scope(tmCopy, nullptr);
  try {
    holder->fLinks = holder->fLinks;
    FAIL() << "no assertion";
  } catch (const ExAssertFailed& e) {
    EXPECT_NE(std::string(e.what()).find("Internal error. Contact developer."), std::string::npos);
  }
}

}  // namespace
