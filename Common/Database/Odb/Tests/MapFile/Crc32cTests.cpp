/*
 * Holds crc32c and crc32cPortable to the same results, on known texts and on random bytes. It also
 * checks that a checksum can be continued piece by piece and that it depends on the order of the
 * data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "_Crc32c.h"

using Vexil::Odb::crc32c;
using Vexil::Odb::crc32cPortable;

TEST(Crc32c, KnownValues) {
  struct Case {
    const char* text;
    std::uint32_t crc;
  };
  // Published check values of CRC-32C.
  for (const Case& c : {Case{"", 0x00000000u}, Case{"a", 0xC1D04330u}, Case{"123456789", 0xE3069283u},
                        Case{"The quick brown fox jumps over the lazy dog", 0x22620404u}}) {
    EXPECT_EQ(crc32c(0, c.text, std::strlen(c.text)), c.crc) << c.text;
    EXPECT_EQ(crc32cPortable(0, c.text, std::strlen(c.text)), c.crc) << c.text;
  }
}

TEST(Crc32c, BothWaysAgreeAndContinueAcrossPieces) {
  // The fixed seed gives the same bytes on every run.
  std::mt19937 random(7);
  std::vector<unsigned char> bytes(4113);
  for (unsigned char& b : bytes) b = static_cast<unsigned char>(random());
  const std::uint32_t whole = crc32c(0, bytes.data(), bytes.size());
  EXPECT_EQ(crc32cPortable(0, bytes.data(), bytes.size()), whole);
  // The first piece's result is the starting value for the second. A cut at 4096 leaves 17 bytes.
  for (std::size_t cut : {std::size_t(1), std::size_t(7), std::size_t(12), std::size_t(4096)})
    EXPECT_EQ(crc32c(crc32c(0, bytes.data(), cut), bytes.data() + cut, bytes.size() - cut), whole) << cut;
}

TEST(Crc32c, SeesTwoWordsSwapped) {
  std::vector<std::uint32_t> words = {1, 2, 3, 4, 5, 6, 7, 8};
  const std::uint32_t before = crc32c(0, words.data(), words.size() * 4);
  // A plain sum of the words stays 36 after the swap, so it would miss this change.
  std::swap(words[1], words[6]);
  EXPECT_NE(crc32c(0, words.data(), words.size() * 4), before);
}
