/*
 * Keeps bits in 32-bit words under two marking levels, all in one heap block, and finds set bits
 * by walking down from the marks. Searches for set bits go through scan, which asks
 * nextWordWithBits for the next candidate, which in turn asks nextSummaryWithBits when its summary
 * word runs out. Marks are hints to be confirmed: both helpers reread the word below a mark before
 * returning it. Bulk clearing and copying follow the marks alone, so a word changed without its
 * marks would be missed.
 */
#include "_BitSet.h"

#include <new>
#include <utility>

#include "_assert.h"

namespace Vexil::Odb {

namespace {

std::uint32_t wordsFor(std::uint32_t minValue, std::uint32_t maxValue) {
  return static_cast<std::uint32_t>((std::uint64_t(maxValue) - minValue + 32) / 32);
}

std::uint32_t levelWordsFor(std::uint32_t words) { return (words + 31) / 32; }

}  // namespace

// Replaces the block with a zeroed one, so earlier bits are lost. The new block is obtained before
// the old is deleted; if new throws, the set is unchanged. For 16,384 words the levels above take
// 512 and 16 words.
void BitSet::allocate(std::uint32_t words) {
  const std::uint32_t summary = levelWordsFor(words);
  auto* block = new std::uint32_t[words + summary + levelWordsFor(summary)]();
  delete[] fBits;
  fBits = block;
  fSummary = block + words;
  fTop = fSummary + summary;
  fTopUsed = 0;
  fWordCount = words;
}

BitSet::BitSet(std::uint32_t minValue, std::uint32_t maxValue)
    : _minValue(minValue),
      _maxValue(maxValue),
      fWordCount(0),
      fBits(nullptr),
      fSummary(nullptr),
      fTop(nullptr),
      fTopUsed(0) {
  VEXIL_ASSERT(_minValue <= _maxValue, "_minValue<=_maxValue");
  allocate(wordsFor(minValue, maxValue));
}

BitSet::~BitSet() { delete[] fBits; }

void BitSet::swap(BitSet& other) noexcept {
  std::swap(_minValue, other._minValue);
  std::swap(_maxValue, other._maxValue);
  std::swap(fWordCount, other.fWordCount);
  std::swap(fBits, other.fBits);
  std::swap(fSummary, other.fSummary);
  std::swap(fTop, other.fTop);
  std::swap(fTopUsed, other.fTopUsed);
}

// Builds a second set and swaps it in, so a failed allocation leaves this one intact; the old
// block is freed with the local. Ranges that don't overlap give lo > hi and an empty result.
void BitSet::resize(std::uint32_t newMinValue, std::uint32_t newMaxValue) {
  VEXIL_ASSERT(newMinValue <= newMaxValue, "_newMinValue<=_newMaxValue");
  BitSet resized(newMinValue, newMaxValue);
  const std::uint32_t lo = newMinValue > _minValue ? newMinValue : _minValue;
  const std::uint32_t hi = newMaxValue < _maxValue ? newMaxValue : _maxValue;
  if (lo <= hi)
    for (std::uint32_t i = test(lo) ? lo : nextSet(lo); i != npos && i <= hi; i = nextSet(i)) resized.set(i);
  swap(resized);
}

// With minimum 0, index 40000 is in word 1250, marked by bit 2 of summary word 39, marked by bit 7
// of top word 1. Each mark is read before it is zeroed, since it is the only way down to the
// words.
void BitSet::clearAll() noexcept {
  // Every word that holds a bit is marked in both levels above it.
  for (std::uint32_t t = 0; t < fTopUsed; ++t) {
    for (std::uint32_t top = fTop[t]; top; top &= top - 1) {
      const std::uint32_t s = (t << 5) + std::uint32_t(__builtin_ctz(top));
      for (std::uint32_t summary = fSummary[s]; summary; summary &= summary - 1)
        fBits[(s << 5) + std::uint32_t(__builtin_ctz(summary))] = 0;
      fSummary[s] = 0;
    }
    fTop[t] = 0;
  }
  fTopUsed = 0;
}

std::uint32_t BitSet::nextSummaryWithBits(std::uint32_t s) const noexcept {
  const std::uint32_t summaries = summaryWords();
  std::uint32_t t = s >> 5;
  const std::uint32_t tops = fTopUsed;
  if (t >= tops) return summaries;
  std::uint32_t bits = fTop[t] & (0xFFFFFFFFu << (s & 31));
  for (;;) {
    while (bits) {
      const std::uint32_t found = (t << 5) + std::uint32_t(__builtin_ctz(bits));
      if (found >= summaries) return summaries;
      if (fSummary[found]) return found;
      bits &= bits - 1;  // a summary word another thread is clearing: look on
    }
    if (++t >= tops) return summaries;
    bits = fTop[t];
  }
}

std::uint32_t BitSet::nextWordWithBits(std::uint32_t w) const noexcept {
  // Callers pass w + 1, which may be one past the last word; fSummary must not be read for it.
  if (w >= fWordCount) return fWordCount;
  std::uint32_t s = w >> 5;
  std::uint32_t bits = fSummary[s] & (0xFFFFFFFFu << (w & 31));
  for (;;) {
    while (bits) {
      const std::uint32_t found = (s << 5) + std::uint32_t(__builtin_ctz(bits));
      if (found >= fWordCount) return fWordCount;
      if (fBits[found]) return found;
      bits &= bits - 1;  // a word another thread is clearing: look on
    }
    s = nextSummaryWithBits(s + 1);
    if (s >= summaryWords()) return fWordCount;
    bits = fSummary[s];
  }
}

std::uint32_t BitSet::scan(std::uint32_t i, bool wantSet) const noexcept {
  // 64 bits, so that i = npos gives a start above _maxValue instead of wrapping to 0.
  std::uint64_t start = std::uint64_t(i) + 1;
  if (start < _minValue) start = _minValue;
  if (start > _maxValue) return npos;
  std::uint64_t rel = start - _minValue;
  std::uint32_t w = static_cast<std::uint32_t>(rel >> 5);
  std::uint32_t bit = static_cast<std::uint32_t>(rel & 31);
  while (w < fWordCount) {
    const std::uint32_t value = wantSet ? fBits[w] : ~fBits[w];
    const std::uint32_t masked = value & (0xFFFFFFFFu << bit);  // whole words of the other kind skip here
    if (masked) {
      const std::uint64_t found = std::uint64_t(_minValue) + (std::uint64_t(w) << 5) + __builtin_ctz(masked);
      // Unused bits of the last word read as clear: with 0..39 all set, nextClear(5) finds 40 here
      // and returns npos.
      return found <= _maxValue ? static_cast<std::uint32_t>(found) : npos;
    }
    bit = 0;
    // The marks tell only which words hold set bits, so a search for a clear bit steps word by
    // word.
    w = wantSet ? nextWordWithBits(w + 1) : w + 1;
  }
  return npos;
}

std::uint32_t BitSet::nextClear(std::uint32_t i) const noexcept { return scan(i, false); }
std::uint32_t BitSet::nextSet(std::uint32_t i) const noexcept { return scan(i, true); }

std::uint32_t BitSet::firstSet() const noexcept {
  // nextSet looks strictly above its argument, so the lowest index needs its own test.
  return test(_minValue) ? _minValue : nextSet(_minValue);
}

std::uint32_t BitSet::count() const noexcept {
  std::uint32_t n = 0;
  const std::uint32_t total = _maxValue - _minValue + 1;
  for (std::uint32_t w = nextWordWithBits(0); w < fWordCount; w = nextWordWithBits(w + 1)) {
    std::uint32_t value = fBits[w];
    const std::uint32_t first = w << 5;
    // For 0..39, word 1 starts at 32 with 8 indexes left, so the mask is 0xFF.
    if (total - first < 32) value &= (1u << (total - first)) - 1;  // bits past _maxValue
    n += static_cast<std::uint32_t>(__builtin_popcount(value));
  }
  return n;
}

bool BitSet::any() const noexcept { return firstSet() != npos; }

void BitSet::copyFrom(const BitSet& other) {
  // Equal word counts mean equal layout, so the block is reused. clearAll must run before fTopUsed
  // is overwritten, as it relies on the old value to reach the old bits.
  if (other.fWordCount != fWordCount)
    allocate(other.fWordCount);
  else
    clearAll();
  _minValue = other._minValue;
  _maxValue = other._maxValue;
  fTopUsed = other.fTopUsed;
  for (std::uint32_t t = 0; t < fTopUsed; ++t) {
    fTop[t] = other.fTop[t];
    for (std::uint32_t top = fTop[t]; top; top &= top - 1) {
      const std::uint32_t s = (t << 5) + std::uint32_t(__builtin_ctz(top));
      fSummary[s] = other.fSummary[s];
      for (std::uint32_t summary = fSummary[s]; summary; summary &= summary - 1) {
        const std::uint32_t w = (s << 5) + std::uint32_t(__builtin_ctz(summary));
        fBits[w] = other.fBits[w];
      }
    }
  }
}

}  // namespace Vexil::Odb
