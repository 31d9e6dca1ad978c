// The object stream over data sockets: transport errors and their texts,
// reads in pieces, level-3 hex dumps and their suppression in sensitive
// sections, the HTTP tunnel, and receiving into write-protected storage
// memory.
#include <gtest/gtest.h>

#include <algorithm>

#include "StreamTestSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_OdbSocketStream.h"
#include "_httptunnel.h"

using namespace StreamTest;
using Vexil::Testing::CapturingTracer;

namespace {

// A data socket that answers from a script.
class ScriptedSocket : public Vexil::Net::DataSocket {
public:
  // A marker and not a byte count: write then records the data and reports all of it as sent.
  // Other values of writeAnswer are returned as they are, and nothing is recorded.
  static constexpr int kTakeAll = 1 << 30;
  ScriptedSocket() : DataSocket(nullptr) {}

  int write(const void* data, int count) override {
    ++writeCalls;
    if (writeAnswer != kTakeAll) return writeAnswer;
    written.insert(written.end(), static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + count);
    return count;
  }
  // Each call uses up one entry of readAnswers. Zero or a negative entry is returned as the
  // transport's result; a positive one is the most this call delivers, cut to the request and to
  // what is left of incoming. With {1, 2, 3} and six bytes wanted, three calls deliver 1, 2 and 3
  // bytes. A script that has run out answers 0.
  int read(void* buffer, int count, bool peek) override {
    EXPECT_FALSE(peek);
    if (next >= readAnswers.size()) return 0;
    const int answer = readAnswers[next++];
    if (answer <= 0) return answer;
    const int n = std::min({answer, count, int(incoming.size() - position)});
    std::memcpy(buffer, incoming.data() + position, std::size_t(n));
    position += std::size_t(n);
    return n;
  }
  int available() override { return 0; }
  bool isConnected() override { return true; }
  void close() override {}

  std::vector<int> readAnswers;
  std::size_t next = 0;
  Bytes incoming;
  std::size_t position = 0;
  int writeAnswer = kTakeAll;
  int writeCalls = 0;
  Bytes written;
};

// Returns the text of the transport error. Other exceptions pass through and fail the test, and an
// action that succeeds gives "no error", which matches none of the expected texts.
std::string errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const ObjectSocketStream::Error& e) {
    return e.what();
  }
  return "no error";
}

// Keeps only lines that begin with the dump prefixes, since rfind from position 0 can match
// nowhere else. Other lines of the module, such as "STRM: in class", are left out.
std::vector<std::string> dumps(const CapturingTracer& tracer) {
  std::vector<std::string> lines;
  for (const auto& line : tracer.lines)
    if (line.rfind("STRM: IN -", 0) == 0 || line.rfind("STRM: OUT -", 0) == 0) lines.push_back(line);
  return lines;
}

TEST(ObjectSocketStream, WithoutASocketEverythingIsNotConnected) {
  ObjectSocketStream stream(nullptr, nullptr);
  std::uint8_t buffer[4] = {};
  EXPECT_EQ(errorOf([&] { stream.read(buffer, 4); }), "Not connected");
  EXPECT_EQ(errorOf([&] { stream.write(buffer, 4); }), "Not connected");
  // The missing socket is reported even when there is nothing to send. With a socket, a write of 0
  // bytes is silently skipped.
  EXPECT_EQ(errorOf([&] { stream.write(buffer, 0); }), "Not connected");
  // The error is a stream error of the database's family.
  EXPECT_THROW(readUInt32(stream), OdbStreamError);
}

TEST(ObjectSocketStream, TransportFailuresHaveTheirTexts) {
  struct Case {
    std::vector<int> readAnswers;
    int writeAnswer;
    bool reading;
    const char* text;
  };
  // The rows fix how results map to texts. A read result of 0 means the peer is gone, also after
  // two of the four bytes have come; negative ones are read errors. For writes it is the other way
  // round in detail: -1 cannot be sent, while 0 means a broken connection.
  const Case cases[] = {
      {{0}, 0, true, "Disconnected"},
      {{2, 0}, 0, true, "Disconnected"},
      {{-1}, 0, true, "Error reading from socket"},
      {{-2}, 0, true, "Error reading from socket"},
      {{}, -1, false, "Cannot send data"},
      {{}, 0, false, "Connection is broken"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedSocket socket;
    socket.readAnswers = c.readAnswers;
    socket.incoming = {1, 2, 3, 4};
    socket.writeAnswer = c.writeAnswer;
    ObjectSocketStream stream(&socket, nullptr);
    std::uint8_t buffer[4] = {9, 9, 9, 9};
    if (c.reading)
      EXPECT_EQ(errorOf([&] { stream.read(buffer, 4); }), c.text);
    else
      EXPECT_EQ(errorOf([&] { stream.write(buffer, 4); }), c.text);
  }
}

TEST(ObjectSocketStream, ReadsPiecesUntilCompleteAndDumpsEachAtLevelThree) {
  CapturingTracer tracer({"_OdbStream"}, 3);
  ScriptedSocket socket;
  socket.incoming = {0x01, 0x80, 0xFF, 0x10, 0x20, 0x7F};
  // The six bytes arrive in three pieces. The stream has to go on reading until its buffer is
  // full, and it logs one dump per piece, not one for the whole request.
  socket.readAnswers = {1, 2, 3};
  ObjectSocketStream stream(&socket, nullptr);
  std::uint8_t buffer[6];
  stream.read(buffer, 6);
  EXPECT_EQ(Bytes(buffer, buffer + 6), socket.incoming);
  EXPECT_EQ(dumps(tracer),
            (std::vector<std::string>{"STRM: IN - 1", "STRM: IN - ffffff80 ffffffff", "STRM: IN - 10 20 7f"}));

  tracer.lines.clear();
  stream.write(buffer, 0);  // nothing sent, nothing logged
  EXPECT_EQ(socket.writeCalls, 0);
  stream.write(buffer, 3);
  EXPECT_EQ(socket.writeCalls, 1);
  EXPECT_EQ(socket.written, Bytes(buffer, buffer + 3));
  EXPECT_EQ(dumps(tracer), (std::vector<std::string>{"STRM: OUT - 1 ffffff80 ffffffff"}));
}

TEST(ObjectSocketStream, SensitiveSectionsAreNeverDumped) {
  SocketPair pair;
  ObjectSocketStream out(pair.a.get(), nullptr);
  ObjectSocketStream in(pair.b.get(), nullptr);
  const std::string secret = "pass\xFEword";
  {
    CapturingTracer tracer({"_OdbStream"}, 3);
    {
      // Each stream logs its own side of the traffic, so both sockets need a section. The sections
      // last until the end of this inner scope, and therefore the write and the read both have to
      // happen inside it.
      Vexil::Net::DataSocket::SensitiveSection outSection(*pair.a);
      Vexil::Net::DataSocket::SensitiveSection inSection(*pair.b);
      writeString(out, Vexil::String::String(secret));
      pair.a->flush();
      EXPECT_EQ(Vexil::String::toStdString(readString(in)), secret);
    }
    EXPECT_TRUE(dumps(tracer).empty());
    // Outside the section the same traffic is dumped both ways.
    writeWord(out, 0x8001);
    pair.a->flush();
    EXPECT_EQ(readWord(in), 0x8001);
    // The word 0x8001 travels low byte first, as 01 80, and the dump shows the second byte
    // sign-extended.
    EXPECT_EQ(dumps(tracer), (std::vector<std::string>{"STRM: OUT - 1 ffffff80", "STRM: IN - 1 ffffff80"}));
  }
  // Below level 3 nothing is dumped.
  CapturingTracer quiet({"_OdbStream"}, 2);
  writeWord(out, 1);
  pair.a->flush();
  EXPECT_EQ(readWord(in), 1);
  EXPECT_TRUE(dumps(quiet).empty());
}

using SocketObjects = TwoStorages;

// Escape and keep-alive bytes inside images and raw data pass the tunnel.
TEST_F(SocketObjects, HttpTunnelCarriesObjects) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  Vexil::Net::HTTPDataSocket clientEnd(new Vexil::Net::SocksSocketConnection(fds[0], nullptr, "server"), false);
  Vexil::Net::HTTPDataSocket serverEnd(new Vexil::Net::SocksSocketConnection(fds[1], nullptr, "client"), false);

  // In memory this value is FF FE FE FF, the same four bytes as the text below, so they pass the
  // tunnel once in the image and once in the raw block.
  StrmNode* sent = node(slave.get(), 0xFFFEFEFF);
  setData(slave.get(), sent, "\xFF\xFE\xFE\xFF");
  ObjectSocketStream sender(&clientEnd, slave.get());
  sender.writeObject(sent, true);
  clientEnd.flush();

  ObjectSocketStream receiver(&serverEnd, master.get());
  bool isNew = false;
  auto* copy = static_cast<StrmNode*>(receiver.readObject(isNew, true));
  EXPECT_TRUE(isNew);
  EXPECT_EQ(copy->fValue, 0xFFFEFEFFu);
  // Stops the test here if no block arrived, because the string comparison below needs a real
  // pointer.
  ASSERT_NE(copy->fData.get(), nullptr);
  EXPECT_STREQ(copy->fData.get(), "\xFF\xFE\xFE\xFF");
}

// Committed pages are write-protected; a receive straight into them must
// not fail.
TEST_F(SocketObjects, ReceivesIntoCommittedStorageMemory) {
  StrmNode* target = node(master.get(), 1);
  ASSERT_EQ(master->commit(), 1);
  SocketPair pair;
  // The sender needs no storage for a plain value. The receiver is given the master, as the memory
  // it fills belongs to that storage.
  ObjectSocketStream out(pair.a.get(), nullptr);
  ObjectSocketStream in(pair.b.get(), master.get());
  writeUInt32(out, 0xA5A5A5A5);
  pair.a->flush();
  // Reads straight into the object and not through a local variable. A system call that is to fill
  // a write-protected page fails with EFAULT; it does not raise the fault that an ordinary store
  // would.
  in.read(&target->fValue, 4);
  EXPECT_EQ(target->fValue, 0xA5A5A5A5u);
  // The page was changed after the first commit, so the storage has to be able to commit it once
  // more.
  EXPECT_EQ(master->commit(), 1);
}

}  // namespace
