#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Storage/_lzw.h"
#include "_streams.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace lzw_tests {

using namespace Vexil::Storage;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compress(const Bytes& in, int capacity = 131072) {
  LZWCompressor c;
  Bytes out(static_cast<size_t>(capacity));
  int n = c.compress(in.data(), static_cast<int>(in.size()), out.data(), capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes decompress(const Bytes& in, int capacity = 131072) {
  LZWDecompressor d;
  Bytes out(static_cast<size_t>(capacity));
  int n = d.decompress(in.data(), static_cast<int>(in.size()), out.data(), capacity);
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Packs 12-bit codes the way the coder does, for hand-made streams.
Bytes packCodes(const std::vector<uint32_t>& codes) {
  Bytes out;
  uint32_t buf = 0;
  int bits = 0;
  for (uint32_t code : codes) {
    buf |= code << (20 - bits);
    bits += 12;
    while (bits > 7) {
      out.push_back(static_cast<uint8_t>(buf >> 24));
      buf <<= 8;
      bits -= 8;
    }
  }
  return out;
}

class StringOut : public Vexil::Streams::OutStream {
public:
  int write(const void* data, int count) override {
    fData.append(static_cast<const char*>(data), static_cast<size_t>(count));
    return count;
  }
  std::string fData;
};

TEST(Lzw, SingleByteVector) {
  EXPECT_EQ(compress({0x41}), (Bytes{0x04, 0x1F, 0xFF, 0x00}));
  EXPECT_EQ(decompress({0x04, 0x1F, 0xFF, 0x00}), (Bytes{0x41}));
}

TEST(Lzw, KnownCodeSequence) {
  // "abababa": a b 256(ab) 258(aba) then the end mark.
  EXPECT_EQ(compress(text("abababa")), packCodes({'a', 'b', 256, 258, 4095, 0}));
  // 258 is the string being defined when it arrives: the KwKwK case.
  EXPECT_EQ(decompress(packCodes({'a', 'b', 256, 258, 4095, 0})), text("abababa"));
}

TEST(Lzw, RoundTrips) {
  std::mt19937 rng(7);
  std::vector<Bytes> inputs;
  inputs.push_back(Bytes(100000, 'x'));
  inputs.push_back(text("abababa"));
  Bytes small(5000);
  for (auto& b : small) b = static_cast<uint8_t>(rng() % 4);  // fills the table early
  inputs.push_back(small);
  Bytes words;
  const char* vocab[] = {"task ", "project ", "resource ", "timesheet ", "\r\n"};
  while (words.size() < 131072) {
    const char* w = vocab[rng() % 5];
    words.insert(words.end(), w, w + std::strlen(w));
  }
  words.resize(131072);
  inputs.push_back(words);
  for (const Bytes& in : inputs) {
    Bytes c = compress(in);
    EXPECT_LT(c.size(), in.size() < 100 ? 1000 : in.size());
    EXPECT_EQ(decompress(c), in);
  }
  EXPECT_LT(compress(Bytes(100000, 'x')).size(), 2000u);
}

TEST(Lzw, IncompressibleInputOverflowsOutput) {
  std::mt19937 rng(11);
  Bytes in(131072);
  for (auto& b : in) b = static_cast<uint8_t>(rng());
  EXPECT_THROW(compress(in, 131072), LZWOutOfBufSpace);
  // The same data fits a larger buffer and comes back unchanged.
  EXPECT_EQ(decompress(compress(in, 200000), 131072), in);
}

TEST(Lzw, DecompressorOutputFull) {
  Bytes c = compress(Bytes(1000, 'q'));
  try {
    decompress(c, 999);
    FAIL();
  } catch (const LZWError& e) {
    EXPECT_STREQ(e.what(), "Out of output buffer space");
  }
}

TEST(Lzw, DamagedInputIsRefused) {
  const std::vector<Bytes> cases = {
      packCodes({'a', 'b', 300, 4095, 0}),  // a code beyond the one being defined
      packCodes({300, 4095, 0}),            // a first code that is not a byte
      packCodes({'a', 'b', 'c'}),           // no end mark: input runs out
      Bytes{},                              // nothing at all
  };
  for (const Bytes& in : cases) {
    try {
      decompress(in);
      ADD_FAILURE() << "accepted " << in.size() << " bytes";
    } catch (const LZWOutOfBufSpace&) {
      ADD_FAILURE() << "wrong error";
    } catch (const LZWError& e) {
      EXPECT_STREQ(e.what(), "Fatal error during code expansion");
    }
  }
}

TEST(Lzw, FileDecompressorFlushesFullBuffer) {
  Bytes in(10000);
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 % 251);
  Bytes c = compress(in);
  StringOut sink;
  LZWFileDecompressor d(&sink);
  Bytes buf(4096);
  int n = d.decompress(c.data(), static_cast<int>(c.size()), buf.data(), 4096);
  // Two full buffers went to the stream; the return counts the rest only.
  EXPECT_EQ(sink.fData.size(), 8192u);
  EXPECT_EQ(n, 10000 - 8192);
  sink.write(buf.data(), n);
  EXPECT_EQ(Bytes(sink.fData.begin(), sink.fData.end()), in);
}

}  // namespace

}  // namespace lzw_tests
