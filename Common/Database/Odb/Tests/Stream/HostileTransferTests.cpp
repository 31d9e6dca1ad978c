// Member payloads from a hostile peer: raw-data block sizes and vector
// sizes are bounded before anything is allocated for them, and a refusal is
// the stream error (never an assertion, never a write outside a block).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "StreamTestSupport.h"
#include "_OdbStorageFull.h"
#include "_OdbStorageImp.h"
#include "_assert.h"

// The container tests' classes (Holder has a member of every kind); their
// registration and copy routines come with them.
#include "../Containers/ContainerTestSupport.cpp"

using namespace StreamTest;
using ContainerTest::Holder;

namespace {

// Puts the given limits in force for one scope.
class LimitsScope {
public:
  explicit LimitsScope(const std::function<void(OdbStreamLimits&)>& change) : fSaved(OdbStreamLimits::current()) {
    OdbStreamLimits limits = fSaved;
    change(limits);
    OdbStreamLimits::set(limits);
  }
  ~LimitsScope() { OdbStreamLimits::set(fSaved); }

private:
  OdbStreamLimits fSaved;
};

// Where the members of a Holder sit in its image (object bytes from 12 on).
struct HolderLayout {
  explicit HolderLayout(const Holder& h)
      : text(at(h, &h.fText)), numbers(at(h, &h.fNumbers)), cells(at(h, &h.fCells)), access(at(h, &h.fAccess)),
        children(at(h, &h.fChildren)), links(at(h, &h.fLinks)) {}
  static std::size_t at(const Holder& h, const void* member) {
    return std::size_t(static_cast<const char*>(member) - reinterpret_cast<const char*>(&h)) - 12;
  }
  std::size_t text, numbers, cells, access, children, links;
};

// A Holder as a peer sends it: class name, the sender's local id 7, the
// image of an empty Holder with chosen vector sizes, then `payload`. The
// vectors' sizes sit 4 bytes into each member (after the capacity).
struct SentHolder {
  std::vector<std::pair<std::size_t, std::uint32_t>> sizes;
  Bytes payload;
};

class HostileTransfer : public TwoStorages {
protected:
  Bytes encode(const SentHolder& sent) {
    Bytes b;
    putStr(b, "Holder");
    putU32(b, 7);
    const std::size_t image = b.size();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(sample);
    b.insert(b.end(), bytes + 12, bytes + sizeof(Holder));
    for (const auto& [member, size] : sent.sizes) std::memcpy(b.data() + image + member + 4, &size, 4);
    b.insert(b.end(), sent.payload.begin(), sent.payload.end());
    return b;
  }

  // fRef, fOwned, then fText's block size (the offset follows when not 0).
  static Bytes textPayload(std::uint32_t blockSize) {
    Bytes b;
    putU32(b, 0);
    putU32(b, 0);
    putU32(b, blockSize);
    if (blockSize) putU32(b, 8);
    return b;
  }

  // A master that cannot grow far: what it has no room for is cheap to send.
  HostileTransfer() { sizeLimit = kMaxSize; }

  void SetUp() override {
    TwoStorages::SetUp();
    sample = new (master.get()) Holder;
    // The sent object is new here.
    ASSERT_NE(master->checkId(7), isAllocatedId);
  }

  Holder* sample = nullptr;
};

TEST_F(HostileTransfer, OversizedBlocksAndVectorsAreRefusedBeforeAllocation) {
  struct Case {
    const char* name;
    std::function<void(OdbStreamLimits&)> limits;
    SentHolder sent;
    const char* message;
  };
  const auto keep = [](OdbStreamLimits&) {};
  const char* kBlock = "Data block too large in stream.";
  const char* kVector = "Vector too large in stream.";
  const HolderLayout layout(*sample);
  const MapFile& file = master->imp()->baseFile();
  const std::uint32_t capacity = file.getSizeLimit();
  const Case cases[] = {
      {"raw block of 2^31 bytes", keep, {{}, textPayload(0x80000000u)}, kBlock},
      {"raw block one above the limit", [](OdbStreamLimits& l) { l.maxRawBlockSize = 4096; },
       {{}, textPayload(4097)}, kBlock},
      // The limit allows it, the storage's data file never could.
      {"raw block above the storage", [](OdbStreamLimits& l) { l.maxRawBlockSize = 0xFFFFFFFFu; },
       {{}, textPayload(capacity + 1)}, kBlock},
      {"vector bytes one element above the limit", [](OdbStreamLimits& l) { l.maxVectorBytes = 4096; },
       {{{layout.numbers, 1025}}, {}}, kVector},
      // The element bytes of these counts wrap 32 bits to a few bytes.
      {"vector count x 12-byte cell wraps", keep, {{{layout.cells, 0x15555556u}}, {}}, kVector},
      {"id-structure count x 8 wraps", keep, {{{layout.access, 0x20000001u}}, {}}, kVector},
      {"object-pointer vector count x 4 wraps", keep, {{{layout.children, 0x40000001u}}, {}}, kVector},
      {"pointer vector count x 4 wraps", keep, {{{layout.links, 0x40000001u}}, {}}, kVector},
      {"pointer vector count of 2^32-1", keep, {{{layout.links, 0xFFFFFFFFu}}, {}}, kVector},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LimitsScope limits(c.limits);
    ByteStream stream(encode(c.sent));
    bool isNew = true;
    try {
      readObject(stream, master.get(), isNew, true);
      ADD_FAILURE() << "accepted";
    } catch (const OdbStreamError& e) {
      EXPECT_STREQ(e.what(), c.message);
    } catch (const Vexil::Debug::ExAssertFailed& e) {
      ADD_FAILURE() << "assertion: " << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other error: " << e.what();
    }
    EXPECT_FALSE(isNew);
    // The object made for the read is gone again.
    std::uint32_t here = 0;
    if (stream.incomingIdMap.find(7, here)) {
      EXPECT_NE(master->checkId(here), isAllocatedId);
    }
    EXPECT_NE(master->checkId(7), isAllocatedId);
  }
  // Nothing was written outside a block.
  EXPECT_TRUE(master->imp()->checkStorageIntegrity(true));
  EXPECT_EQ(master->commit(), 1);
}

// Counts within every bound whose arrays the storage still has no room for:
// the exchange ends with the storage's words that it is full, never the
// vector's own error.
TEST_F(HostileTransfer, VectorsTheStorageHasNoRoomForEndWithTheStorageFull) {
  const HolderLayout layout(*sample);
  const MapFile& file = master->imp()->baseFile();
  const std::uint32_t capacity = file.getSizeLimit();
  const struct {
    const char* name;
    std::size_t member;
    std::uint32_t elementSize;
  } cases[] = {
      {"plain vector", layout.numbers, 4},
      {"vector of cells", layout.cells, 12},
      {"id-structure vector", layout.access, 8},
      {"object-pointer vector", layout.children, 4},
      {"pointer vector", layout.links, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream stream(encode(SentHolder{{{c.member, capacity / c.elementSize}}, {}}));
    bool isNew = true;
    try {
      readObject(stream, master.get(), isNew, true);
      ADD_FAILURE() << "accepted";
    } catch (const OdbStorageFullError& e) {
      EXPECT_NE(std::string(e.what()).find("is full"), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "other error: " << e.what();
    }
    EXPECT_FALSE(isNew);
  }
  EXPECT_TRUE(master->imp()->checkStorageIntegrity(true));
  EXPECT_EQ(master->commit(), 1);
}

TEST_F(HostileTransfer, SizesAtTheLimitsAreAccepted) {
  LimitsScope limits([](OdbStreamLimits& l) {
    l.maxRawBlockSize = 4096;
    l.maxVectorBytes = 4096;
  });
  const HolderLayout layout(*sample);
  // A text whose block is exactly 4096 bytes: length, capacity, text, NUL.
  const std::uint32_t length = 4096 - 9;
  SentHolder sent{{{layout.numbers, 1024}, {layout.children, 1024}}, textPayload(4096)};
  putU32(sent.payload, length);
  putU32(sent.payload, length);
  sent.payload.insert(sent.payload.end(), length, 'x');
  sent.payload.push_back(0);
  for (std::uint32_t i = 0; i < 1024; ++i) putU32(sent.payload, i);  // fNumbers
  sent.payload.resize(sent.payload.size() + 1024 * 4, 0);           // fChildren: null ids

  ByteStream stream(encode(sent));
  bool isNew = false;
  auto* got = static_cast<Holder*>(readObject(stream, master.get(), isNew, true));
  ASSERT_NE(got, nullptr);
  EXPECT_TRUE(isNew);
  EXPECT_EQ(stream.unread(), 0u);
  EXPECT_EQ(std::strlen(got->fText.c_str()), length);
  ASSERT_EQ(got->fNumbers.size(), 1024u);
  EXPECT_EQ(got->fNumbers[1023], 1023u);
  EXPECT_EQ(got->fChildren.size(), 1024u);
  EXPECT_TRUE(master->imp()->checkStorageIntegrity(true));
}

}  // namespace
