// Shared pieces of the object stream tests: persistent test classes, a
// two-way stream over a byte vector, a master and a slave storage in private
// folders, and data sockets over a socket pair.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Tests/Support/TempDir.h"
#include "_OdbAllocators.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_nettrans.h"

namespace StreamTest {

using namespace Vexil::Odb;
using Bytes = std::vector<std::uint8_t>;

#pragma pack(push, 1)
// Plain fields only: no payload after the image.
class StrmPlain : public OdbObject {
  ODB_DECLARE_CLASS(StrmPlain)

public:
  StrmPlain() = default;
  explicit StrmPlain(OdbVtblTag tag) : OdbObject(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
  std::int64_t fWide = 0;
  char fText[13] = {};
};

// Two references and a raw-data block.
class StrmNode : public OdbObject {
  ODB_DECLARE_CLASS(StrmNode)

public:
  StrmNode() = default;
  explicit StrmNode(OdbVtblTag tag) : OdbObject(tag), fNext(tag), fOther(tag), fData(tag) {}
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fValue = 0;
  OdbObjPtr<StrmNode> fNext;
  OdbObjPtr<StrmNode> fOther;
  OdbRawDataPtr<char> fData;
};

// Writes a text after its members in afterWrite and reads it back.
class StrmExtra : public StrmPlain {
  ODB_DECLARE_CLASS(StrmExtra)

public:
  StrmExtra() = default;
  explicit StrmExtra(OdbVtblTag tag) : StrmPlain(tag) {}
  void afterWrite(OdbObjectOutStream& stream) override;
  void afterRead(OdbObjectInStream& stream) override;

  static inline std::string lastExtraRead;
};
#pragma pack(pop)

// Bytes written are appended; reads take them from the front and throw
// OdbStreamError at the end.
class ByteStream : public OdbObjectInStream, public OdbObjectOutStream {
public:
  ByteStream() = default;
  explicit ByteStream(Bytes bytes) : data(std::move(bytes)) {}
  void write(const void* bytes, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    data.insert(data.end(), p, p + n);
  }
  void read(void* bytes, std::uint32_t n) override {
    if (n > data.size() - position) throw OdbStreamError("No more data to read.");
    std::memcpy(bytes, data.data() + position, n);
    position += n;
  }
  std::size_t unread() const { return data.size() - position; }

  Bytes data;
  std::size_t position = 0;
};

// Little-endian pieces for hand-made streams.
inline void putU32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}
inline void putStr(Bytes& out, const std::string& s) {
  putU32(out, std::uint32_t(s.size()));
  out.insert(out.end(), s.begin(), s.end());
}

constexpr std::uint32_t kMaxSize = 5000000;
constexpr std::uint32_t kLockBudget = 8;

// A master (server) and a slave (client) storage, both open.
class TwoStorages : public ::testing::Test {
protected:
  void SetUp() override {
    master = std::make_unique<OdbStorage>(Vexil::String::String(masterDir.path("store").c_str()), kMaxSize,
                                          false, kLockBudget);
    slave = std::make_unique<OdbStorage>(Vexil::String::String(slaveDir.path("store").c_str()), kMaxSize,
                                         true, kLockBudget);
    if (sizeLimit) master->setSizeLimit(sizeLimit);
    ASSERT_TRUE(master->open());
    ASSERT_TRUE(slave->open());
  }
  void TearDown() override {
    if (slave) slave->close();
    if (master) master->close();
  }
  static StrmNode* node(OdbStorage* storage, std::uint32_t value) {
    auto* n = new (storage) StrmNode;
    n->fValue = value;
    return n;
  }
  static void setData(OdbStorage* storage, StrmNode* n, const std::string& text) {
    auto* block = static_cast<char*>(storage->allocateRawData(std::uint32_t(text.size() + 1)));
    std::memcpy(block, text.c_str(), text.size() + 1);
    n->fData.set(block);
  }

  // The size the master's data file may grow to; 0 for its format's.
  std::uint32_t sizeLimit = 0;
  Vexil::Testing::TempDir masterDir;
  Vexil::Testing::TempDir slaveDir;
  std::unique_ptr<OdbStorage> master;
  std::unique_ptr<OdbStorage> slave;
};

// Two connected stream sockets, each end wrapped in a data socket.
struct SocketPair {
  SocketPair() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
    a = std::make_unique<Vexil::Net::TCPDataSocket>(new Vexil::Net::SocksSocketConnection(fds[0], nullptr, "a"));
    b = std::make_unique<Vexil::Net::TCPDataSocket>(new Vexil::Net::SocksSocketConnection(fds[1], nullptr, "b"));
  }
  std::unique_ptr<Vexil::Net::DataSocket> a;
  std::unique_ptr<Vexil::Net::DataSocket> b;
};

}  // namespace StreamTest
