// A bit set over a fixed index range [_minValue, _maxValue]; used for the
// modified-page sets and the mapped files' dirty pages. set, clear and test
// touch only the preallocated words, so the write-fault handler may call them.
//
// The sets span the whole size a file may grow to (a 2 GiB one has 524,288
// pages) and hold a few bits, and every commit walks and clears them several
// times. Two summary levels keep that in proportion to the bits set: a bit
// per word (set while the word holds a set bit) and a bit per summary word
// (set while that holds one). The searches skip empty words 1,024 at a time
// and stop after the highest word set since the last clearAll; clearAll and
// copyFrom touch only the words that hold bits.
#pragma once

#include <cstdint>

namespace Vexil::Odb {

class BitSet {
public:
  static constexpr std::uint32_t npos = 0xFFFFFFFFu;

  BitSet() : BitSet(0, 0) {}
  BitSet(std::uint32_t minValue, std::uint32_t maxValue);
  ~BitSet();
  BitSet(const BitSet&) = delete;
  BitSet& operator=(const BitSet&) = delete;

  // Bits of indexes inside both ranges keep their values.
  void resize(std::uint32_t newMinValue, std::uint32_t newMaxValue);

  void set(std::uint32_t i) noexcept {
    const std::uint32_t w = word(i);
    const std::uint32_t s = w >> 5;
    fBits[w] |= mask(i);
    fSummary[s] |= 1u << (w & 31);
    fTop[s >> 5] |= 1u << (s & 31);
    if (s >> 5 >= fTopUsed) fTopUsed = (s >> 5) + 1;
  }
  void clear(std::uint32_t i) noexcept {
    const std::uint32_t w = word(i);
    fBits[w] &= ~mask(i);
    if (fBits[w] != 0) return;
    const std::uint32_t s = w >> 5;
    fSummary[s] &= ~(1u << (w & 31));
    if (fSummary[s] == 0) fTop[s >> 5] &= ~(1u << (s & 31));
  }
  bool test(std::uint32_t i) const noexcept { return (fBits[word(i)] & mask(i)) != 0; }
  bool inRange(std::uint32_t i) const noexcept { return i >= _minValue && i <= _maxValue; }
  void clearAll() noexcept;

  // The smallest index above i whose bit is clear / set; npos when none.
  std::uint32_t nextClear(std::uint32_t i) const noexcept;
  std::uint32_t nextSet(std::uint32_t i) const noexcept;
  std::uint32_t firstSet() const noexcept;
  std::uint32_t count() const noexcept;
  bool any() const noexcept;
  // Takes the other set's range and bits.
  void copyFrom(const BitSet& other);

  std::uint32_t minValue() const noexcept { return _minValue; }
  std::uint32_t maxValue() const noexcept { return _maxValue; }
  std::uint32_t wordCount() const noexcept { return fWordCount; }
  // Word w holds indexes _minValue + 32w .. _minValue + 32w + 31.
  std::uint32_t wordAt(std::uint32_t w) const noexcept { return fBits[w]; }

private:
  std::uint32_t word(std::uint32_t i) const noexcept { return (i - _minValue) >> 5; }
  std::uint32_t mask(std::uint32_t i) const noexcept { return 1u << ((i - _minValue) & 31); }
  std::uint32_t summaryWords() const noexcept { return (fWordCount + 31) / 32; }
  std::uint32_t scan(std::uint32_t i, bool wantSet) const noexcept;
  // The first word from w on that holds a set bit; fWordCount when none.
  std::uint32_t nextWordWithBits(std::uint32_t w) const noexcept;
  // The first summary word from s on that holds a set bit; summaryWords()
  // when none.
  std::uint32_t nextSummaryWithBits(std::uint32_t s) const noexcept;
  void allocate(std::uint32_t words);
  void swap(BitSet& other) noexcept;

  std::uint32_t _minValue;
  std::uint32_t _maxValue;
  std::uint32_t fWordCount;
  std::uint32_t* fBits;
  std::uint32_t* fSummary;  // in the same block as fBits
  std::uint32_t* fTop;      // after fSummary
  // Top words from 0 that may hold bits: those below the highest set since
  // the last clearAll.
  std::uint32_t fTopUsed;
};

}  // namespace Vexil::Odb
