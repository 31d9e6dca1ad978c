// Objects on streams: the exact layout, id translation between a client
// (slave) and a server (master) storage, updates in place, clean-up after a
// failed read, and hostile input.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include "StreamTestSupport.h"
#include "Tests/Net/NetTestSupport.h"
#include "_OdbIdManager.h"
#include "_OdbSocketStream.h"
#include "Tests/Support/CapturingTracer.h"
#include "_assert.h"

using namespace StreamTest;

namespace {

// The size counts from the start of the object, so the result has size - kOdbObjectImageOffset
// bytes. The bytes left out include the dispatch table pointer, which means nothing in another
// process.
Bytes imageOf(const OdbObject* object, std::size_t size) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(object);
  return Bytes(p + kOdbObjectImageOffset, p + size);
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// A null fData reads as empty text, because building a std::string from a null pointer is
// undefined.
std::string textOf(const StrmNode* n) { return n->fData.get() ? std::string(n->fData.get()) : std::string(); }

using ObjectStreams = TwoStorages;

TEST_F(ObjectStreams, PlainObjectIsNameIdAndImageOnly) {
  auto* plain = new (slave.get()) StrmPlain;
  // The values exercise a raw copy: a number with four different bytes, a negative wide value, and
  // text with bytes above 0x7F. The text is seven characters and its NUL, eight bytes in all.
  plain->fValue = 0x01020304;
  plain->fWide = -5;
  std::memcpy(plain->fText, "\xFE\xFF text", 8);
  ByteStream stream;
  writeObject(stream, plain, true);

  Bytes expected;
  putStr(expected, "StrmPlain");
  putU32(expected, plain->getId());
  append(expected, imageOf(plain, sizeof(StrmPlain)));
  EXPECT_EQ(stream.data, expected);
  // That is 4 bytes of name length, the 9 letters of StrmPlain, 4 bytes of id, and the image
  // without the object's first 12 bytes. Anything else written for a class without references or
  // extra data would change the total.
  EXPECT_EQ(stream.data.size(), 4 + 9 + 4 + (sizeof(StrmPlain) - 12));

  // Starts as the opposite of the expected answer, so the true checked below must have been set by
  // readObject.
  bool isNew = false;
  auto* copy = static_cast<StrmPlain*>(readObject(stream, master.get(), isNew, true));
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(master->getIdKind(copy->getId()), isGlobalId);
  EXPECT_EQ(copy->getClass(), &StrmPlain::classDescriptor);
  EXPECT_EQ(copy->fValue, 0x01020304u);
  EXPECT_EQ(copy->fWide, -5);
  EXPECT_EQ(std::memcmp(copy->fText, plain->fText, sizeof plain->fText), 0);
  // The sender's id now leads to the copy.
  std::uint32_t mapped = 0;
  // The same ByteStream did the reading, so its incoming map holds the sender's id as key and the
  // id given out by the master as value.
  EXPECT_TRUE(stream.incomingIdMap.find(plain->getId(), mapped));
  EXPECT_EQ(mapped, copy->getId());
}

#pragma pack(push, 1)
// Its copyTo treats the destination as an object of its class.
class StrmTyped : public OdbObject {
  ODB_DECLARE_CLASS(StrmTyped)

public:
  StrmTyped() = default;
  explicit StrmTyped(OdbVtblTag tag) : OdbObject(tag) {}
  // The cast is unchecked: the source has to be a StrmTyped.
  void copyFrom(OdbObject* source) override { fValue = static_cast<StrmTyped*>(source)->fValue; }
  void copyTo(OdbObject* destination) override {
    // Only an object of this class shares its dispatch table.
    destinationTyped = std::memcmp(static_cast<const void*>(destination), static_cast<const void*>(this), 8) == 0;
    // With a destination of another kind the virtual call would go through a foreign dispatch
    // table. The check turns that into a failed expectation in the test.
    if (destinationTyped) static_cast<StrmTyped*>(destination)->take(fValue);
  }
  // Virtual on purpose: the call from copyTo is dispatched through the destination's own table, so
  // it works only if a real StrmTyped is there.
  virtual void take(std::uint32_t value) { fValue = value; }

  std::uint32_t fValue = 0;
  // Static because the test never sees the destination object that writeObject passes to copyTo.
  // It keeps its last value, so it has to be cleared before each write that is checked.
  static inline bool destinationTyped = false;
};
#pragma pack(pop)
ODB_REGISTER_CLASS(StrmTyped, OdbObject, 1)

TEST_F(ObjectStreams, WritingCopiesIntoAnObjectOfTheClass) {
  auto* typed = new (slave.get()) StrmTyped;
  typed->fValue = 42;
  ByteStream stream;
  StrmTyped::destinationTyped = false;
  writeObject(stream, typed, true);
  EXPECT_TRUE(StrmTyped::destinationTyped);
  bool isNew = false;
  EXPECT_EQ(static_cast<StrmTyped*>(readObject(stream, master.get(), isNew, true))->fValue, 42u);
}

TEST_F(ObjectStreams, ClassExtraDataFollowsTheImage) {
  auto* extra = new (slave.get()) StrmExtra;
  extra->fValue = 9;
  ByteStream stream;
  writeObject(stream, extra, true);
  Bytes tail;
  putStr(tail, "extra");
  // Without this check a stream shorter than the tail would make the subtraction below run in
  // front of its first byte.
  ASSERT_GT(stream.data.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), stream.data.end() - long(tail.size())));

  // The field is static, so it is emptied first to make sure that the text checked below comes
  // from this read.
  StrmExtra::lastExtraRead.clear();
  bool isNew = false;
  auto* copy = static_cast<StrmExtra*>(readObject(stream, master.get(), isNew, true));
  EXPECT_EQ(copy->fValue, 9u);
  EXPECT_EQ(StrmExtra::lastExtraRead, "extra");
  EXPECT_EQ(stream.unread(), 0u);
}

// The client sends a graph to the server over real loopback TCP: a forward
// reference, a back reference, a reference never sent, an object the server
// already has (by its global id), and a raw-data block.
TEST_F(ObjectStreams, SlaveGraphReachesMasterOverLoopbackTcp) {
  // The server's copy starts with 70 and the client's counterpart has 71, so the value shows later
  // whether the object was updated.
  StrmNode* known = node(master.get(), 70);
  const std::uint32_t knownId = known->getId();

  StrmNode* a = node(slave.get(), 1);
  StrmNode* b = node(slave.get(), 2);
  StrmNode* neverSent = node(slave.get(), 3);
  StrmNode* linked = node(slave.get(), 71);
  // Ties the client's local object to the server's global id. From here on the writer sends
  // knownId in place of the local id, both for the object itself and for references to it.
  slave->assignMaster(linked->getId(), knownId);
  // a and b refer to each other. As a is sent first, its fNext names an object that has not
  // arrived yet, while b's fNext names one that has.
  a->fNext = b;
  a->fOther = linked;
  b->fNext = a;
  b->fOther = neverSent;
  setData(slave.get(), a, "hello");

  NetTest::LoopbackListener listener;
  ASSERT_NE(listener.port(), 0);
  const int clientFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(listener.port());
  // The kernel completes the connection while it waits in the listener's queue, so one thread can
  // connect first and accept afterwards.
  ASSERT_EQ(::connect(clientFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int serverFd = listener.accept();
  ASSERT_GE(serverFd, 0);
  Vexil::Net::TCPDataSocket clientSocket(new Vexil::Net::SocksSocketConnection(clientFd, nullptr, "server"));
  Vexil::Net::TCPDataSocket serverSocket(new Vexil::Net::SocksSocketConnection(serverFd, nullptr, "client"));

  ObjectSocketStream sender(&clientSocket, slave.get());
  sender.writeObject(a, true);
  sender.writeObject(b, true);
  sender.writeObject(linked, true);
  // The same thread does the reading below, so bytes still held back here would never arrive and
  // the read would wait for them.
  clientSocket.flush();
  // The socket stream is both an output and an input stream, and each side has its own
  // referencedIds. The cast selects the side that is meant.
  const OdbIdSet& sent = static_cast<OdbObjectOutStream&>(sender).referencedIds;
  EXPECT_TRUE(sent.contains(b->getId()));
  EXPECT_TRUE(sent.contains(knownId));  // the master id, not the local one

  ObjectSocketStream receiver(&serverSocket, master.get());
  bool isNew = false;
  auto* a2 = static_cast<StrmNode*>(receiver.readObject(isNew, true));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(a2->fValue, 1u);
  EXPECT_EQ(textOf(a2), "hello");
  EXPECT_EQ(a2->fOther.getId(), knownId);
  // b is still to come: its id is reserved for it.
  const std::uint32_t reservedForB = a2->fNext.getId();
  EXPECT_EQ(master->checkId(reservedForB), isReservedId);

  // Level 2 is enough for the line that names the class and both ids; the hex dumps need level 3.
  // The tracer must exist before b is read, as that read writes the line.
  Vexil::Testing::CapturingTracer tracer({"_OdbStream"}, 2);
  auto* b2 = static_cast<StrmNode*>(receiver.readObject(isNew, true));
  EXPECT_TRUE(isNew);
  char line[80];
  std::snprintf(line, sizeof line, "STRM: in class StrmNode, id=%X (was %X)", reservedForB, b->getId());
  EXPECT_TRUE(tracer.has(line)) << line;
  // b takes the id that was reserved when a was read, so the reference already stored in a2
  // resolves without being rewritten.
  EXPECT_EQ(b2->getId(), reservedForB);
  EXPECT_EQ(a2->fNext.get(), b2);
  EXPECT_EQ(b2->fNext.get(), a2);
  // A reference to an object never sent leaves a reserved id behind.
  EXPECT_EQ(master->checkId(b2->fOther.getId()), isReservedId);

  auto* known2 = static_cast<StrmNode*>(receiver.readObject(isNew, true));
  // The id on the stream belongs to an object the server already has, so no second one is made:
  // the same address comes back and its value goes from 70 to 71.
  EXPECT_FALSE(isNew);
  EXPECT_EQ(known2, known);
  EXPECT_EQ(known->fValue, 71u);

  const OdbIdSet& received = static_cast<OdbObjectInStream&>(receiver).referencedIds;
  // The set holds ids as they are on the receiving side, after translation, including the reserved
  // one whose object never came.
  for (std::uint32_t id : {reservedForB, a2->getId(), knownId, b2->fOther.getId()}) EXPECT_TRUE(received.contains(id));
  EXPECT_EQ(master->commit(), 1);
}

TEST_F(ObjectStreams, MasterObjectsReachSlaveUnderTheirGlobalIds) {
  StrmNode* shared = node(master.get(), 10);
  StrmNode* unknownThere = node(master.get(), 11);
  StrmNode* sent = node(master.get(), 12);
  sent->fNext = shared;
  sent->fOther = unknownThere;
  StrmNode* local = node(slave.get(), 20);
  // Only the shared object has a local counterpart on the slave; the one made as unknownThere has
  // none. The two references of the sent object therefore take different paths when they are read.
  slave->assignMaster(local->getId(), shared->getId());

  ByteStream stream;
  writeObject(stream, sent, true);
  // Changed between the two writes, so the second read has something to update: the copy made with
  // 12 must end up with 13.
  sent->fValue = 13;
  writeObject(stream, sent, true);

  bool isNew = false;
  auto* copy = static_cast<StrmNode*>(readObject(stream, slave.get(), isNew, true));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(copy->getId(), sent->getId());
  // A global id with a local object here becomes that object's id; an
  // unknown one stays as it is.
  EXPECT_EQ(copy->fNext.getId(), local->getId());
  EXPECT_EQ(copy->fOther.getId(), unknownThere->getId());

  auto* again = static_cast<StrmNode*>(readObject(stream, slave.get(), isNew, true));
  EXPECT_FALSE(isNew);
  EXPECT_EQ(again, copy);
  EXPECT_EQ(copy->fValue, 13u);
}

TEST_F(ObjectStreams, FailedReadFreesANewObjectButKeepsAnUpdatedOne) {
  StrmNode* a = node(slave.get(), 1);
  setData(slave.get(), a, "payload");
  ByteStream full;
  writeObject(full, a, true);
  // Everything but the last byte of the raw block.
  ByteStream cut(Bytes(full.data.begin(), full.data.end() - 1));
  // Starts as true, because a failed read has to set it to false; a caller must not take the
  // object for a new one after the exception.
  bool isNew = true;
  EXPECT_THROW(readObject(cut, master.get(), isNew, true), OdbStreamError);
  EXPECT_FALSE(isNew);
  std::uint32_t freedId = 0;
  ASSERT_TRUE(cut.incomingIdMap.find(a->getId(), freedId));  // the map entry stays
  // The new object was made before the raw block was read, so it has to be freed when the block
  // turns out to be short.
  EXPECT_NE(master->checkId(freedId), isAllocatedId);

  StrmNode* existing = node(master.get(), 5);
  StrmNode* update = node(master.get(), 6);
  ByteStream updateStream;
  writeObject(updateStream, update, true);
  Bytes bytes = updateStream.data;
  // Retarget the update to `existing` and cut it inside the payloads.
  const std::size_t idAt = 4 + std::strlen("StrmNode");
  // The id follows the 4 length bytes and the 8 letters of the class name, at offset 12. With the
  // id of an existing object there, the read becomes an update of that object.
  const std::uint32_t existingId = existing->getId();
  std::memcpy(&bytes[idAt], &existingId, 4);
  // A node without data ends in three 32-bit words: fNext, fOther and the block size 0. Dropping
  // two bytes cuts the last word, when the image with the value 6 has already been copied in.
  bytes.resize(bytes.size() - 2);
  ByteStream partial(bytes);
  EXPECT_THROW(readObject(partial, master.get(), isNew, true), OdbStreamError);
  EXPECT_EQ(master->checkId(existingId), isAllocatedId);
  EXPECT_EQ(existing->fValue, 6u);  // partly updated, not freed
}

// Hostile input: each case raises the stream error (never an assertion) and
// leaves no object behind.
struct HostileCase {
  const char* name;
  // Chooses the reading storage. A master gives a sender's local id a new id of its own, whereas a
  // slave refuses it, so some input is hostile only to a slave.
  bool toSlave;
  std::function<Bytes(TwoStorages&)> make;
};

using HostileInput = TwoStorages;

// Builds the name, the id and an image of zero bytes for whichever class is named. The image size
// excludes the object's first 12 bytes, and payloads such as reference ids are appended by the
// caller.
Bytes nodeHeader(const char* name, std::uint32_t id, std::size_t imageSize) {
  Bytes b;
  putStr(b, name);
  putU32(b, id);
  b.resize(b.size() + imageSize, 0);
  return b;
}

TEST_F(HostileInput, RaisesTheStreamErrorAndKeepsThePeersObjectsOut) {
  const std::size_t nodeImage = sizeof(StrmNode) - 12;
  const std::uint32_t existingId = node(master.get(), 1)->getId();
  const HostileCase cases[] = {
      {"class name length 2^31", false,
       [](TwoStorages&) {
         Bytes b;
         putU32(b, 0x80000000u);
         return b;
       }},
      {"unknown class name", false, [](TwoStorages&) { return nodeHeader("NoSuchClass", 5, 64); }},
      {"class name with a NUL inside", false,
       [](TwoStorages&) {
         Bytes b;
         // The explicit length 10 keeps the NUL and the x behind it. Compared as a C string the
         // name would look like StrmNode and be accepted.
         putStr(b, std::string("StrmNode\0x", 10));
         putU32(b, 5);
         return b;
       }},
      {"the abstract base class", false, [](TwoStorages&) { return nodeHeader("OdbObject", 5, 0); }},
      {"local object id sent to a slave", true, [&](TwoStorages&) { return nodeHeader("StrmNode", 5, nodeImage); }},
      {"object id 0", false, [&](TwoStorages&) { return nodeHeader("StrmNode", 0, nodeImage); }},
      {"object id beyond every id", false,
       [&](TwoStorages&) { return nodeHeader("StrmNode", 0x10000000u, nodeImage); }},
      {"class differs from the existing object's", false,
       [&](TwoStorages&) { return nodeHeader("StrmPlain", existingId, sizeof(StrmPlain) - 12); }},
      {"raw offset beyond its block", false,
       [&](TwoStorages&) {
         Bytes b = nodeHeader("StrmNode", 7, nodeImage);
         putU32(b, 0);  // fNext
         putU32(b, 0);  // fOther
         putU32(b, 4);  // raw block of 4 bytes ...
         putU32(b, 4);  // ... and the pointer just past it
         putU32(b, 0);
         return b;
       }},
      {"raw block of 4 GB", false,
       [&](TwoStorages&) {
         Bytes b = nodeHeader("StrmNode", 7, nodeImage);
         putU32(b, 0);
         putU32(b, 0);
         // This is 16 below 2^32, so a 32-bit sum of the size and 16 or more would wrap to a small
         // number. None of the announced bytes follow.
         putU32(b, 0xFFFFFFF0u);
         putU32(b, 0);
         return b;
       }},
      {"local reference id sent to a slave", true,
       [&](TwoStorages&) {
         // The object's own id is a global one, which a slave accepts, so the read gets as far as
         // the references and fails on the local id 5.
         Bytes b = nodeHeader("StrmNode", 0x08000123u, nodeImage);
         putU32(b, 5);  // fNext: a local id of the sender
         putU32(b, 0);
         putU32(b, 0);
         return b;
       }},
      {"string length 2^31 in class extra data", false,
       [&](TwoStorages&) {
         Bytes b = nodeHeader("StrmExtra", 9, sizeof(StrmExtra) - 12);
         putU32(b, 0x80000000u);
         return b;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new stream for each case also means an empty id map, so the lookups below find only what
    // this case put there.
    ByteStream stream(c.make(*this));
    OdbStorage* destination = c.toSlave ? slave.get() : master.get();
    bool isNew = true;
    try {
      readObject(stream, destination, isNew, true);
      ADD_FAILURE() << "accepted";
    } catch (const OdbStreamError&) {
    } catch (const Vexil::Debug::ExAssertFailed& e) {
      // Caught apart from the stream error, so an assertion is reported under the name of its case
      // and the remaining cases still run.
      ADD_FAILURE() << "assertion: " << e.what();
    }
    EXPECT_FALSE(isNew);
    // Objects created for the read were freed again.
    std::uint32_t here = 0;
    // These are the ids the cases send for objects that should not survive. An id is in the map
    // only if the read got far enough to translate it, so a missing entry is no failure.
    for (std::uint32_t sentId : {5u, 7u, 9u, 0x08000123u}) {
      if (stream.incomingIdMap.find(sentId, here)) {
        EXPECT_NE(destination->checkId(here), isAllocatedId);
      }
    }
    // A global id without a local counterpart is kept unchanged by a slave, so it can be checked
    // directly without going through the map.
    EXPECT_NE(slave->checkId(0x08000123u), isAllocatedId);
  }
  // One case names this object with the wrong class. The refusal must not free it, as it was there
  // before the read.
  EXPECT_EQ(master->checkId(existingId), isAllocatedId);
  EXPECT_EQ(master->commit(), 1);
}

}  // namespace
