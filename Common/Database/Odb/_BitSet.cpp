#include "_BitSet.h"

#include <cstring>
#include <new>

#include "_assert.h"

namespace Vexil::Odb {

namespace {

std::uint32_t wordsFor(std::uint32_t minValue, std::uint32_t maxValue) {
  return static_cast<std::uint32_t>((std::uint64_t(maxValue) - minValue + 32) / 32);
}

}  // namespace

BitSet::BitSet(std::uint32_t minValue, std::uint32_t maxValue)
    : _minValue(minValue), _maxValue(maxValue), fWordCount(0), fBits(nullptr) {
  VEXIL_ASSERT(_minValue <= _maxValue, "_minValue<=_maxValue");
  fWordCount = wordsFor(minValue, maxValue);
  fBits = new std::uint32_t[fWordCount]();
}

BitSet::~BitSet() { delete[] fBits; }

void BitSet::resize(std::uint32_t newMinValue, std::uint32_t newMaxValue) {
  VEXIL_ASSERT(newMinValue <= newMaxValue, "_newMinValue<=_newMaxValue");
  const std::uint32_t words = wordsFor(newMinValue, newMaxValue);
  auto* bits = new std::uint32_t[words]();
  const std::uint32_t lo = newMinValue > _minValue ? newMinValue : _minValue;
  const std::uint32_t hi = newMaxValue < _maxValue ? newMaxValue : _maxValue;
  for (std::uint64_t i = lo; i <= hi; ++i) {
    const auto idx = static_cast<std::uint32_t>(i);
    if (test(idx)) bits[(idx - newMinValue) >> 5] |= 1u << ((idx - newMinValue) & 31);
  }
  delete[] fBits;
  fBits = bits;
  fWordCount = words;
  _minValue = newMinValue;
  _maxValue = newMaxValue;
}

void BitSet::clearAll() noexcept { std::memset(fBits, 0, sizeof(std::uint32_t) * fWordCount); }

std::uint32_t BitSet::scan(std::uint32_t i, bool wantSet) const noexcept {
  std::uint64_t start = std::uint64_t(i) + 1;
  if (start < _minValue) start = _minValue;
  if (start > _maxValue) return npos;
  std::uint64_t rel = start - _minValue;
  std::uint32_t w = static_cast<std::uint32_t>(rel >> 5);
  std::uint32_t bit = static_cast<std::uint32_t>(rel & 31);
  for (; w < fWordCount; ++w, bit = 0) {
    const std::uint32_t value = wantSet ? fBits[w] : ~fBits[w];
    const std::uint32_t masked = value & (0xFFFFFFFFu << bit);  // whole words of the other kind skip here
    if (masked) {
      const std::uint64_t found = std::uint64_t(_minValue) + (std::uint64_t(w) << 5) + __builtin_ctz(masked);
      return found <= _maxValue ? static_cast<std::uint32_t>(found) : npos;
    }
  }
  return npos;
}

std::uint32_t BitSet::nextClear(std::uint32_t i) const noexcept { return scan(i, false); }
std::uint32_t BitSet::nextSet(std::uint32_t i) const noexcept { return scan(i, true); }

std::uint32_t BitSet::firstSet() const noexcept {
  return test(_minValue) ? _minValue : nextSet(_minValue);
}

std::uint32_t BitSet::count() const noexcept {
  std::uint32_t n = 0;
  const std::uint32_t total = _maxValue - _minValue + 1;
  for (std::uint32_t w = 0; w < fWordCount; ++w) {
    std::uint32_t value = fBits[w];
    const std::uint32_t first = w << 5;
    if (total - first < 32) value &= (1u << (total - first)) - 1;  // bits past _maxValue
    n += static_cast<std::uint32_t>(__builtin_popcount(value));
  }
  return n;
}

bool BitSet::any() const noexcept { return firstSet() != npos; }

void BitSet::copyFrom(const BitSet& other) {
  if (other.fWordCount != fWordCount) {
    auto* bits = new std::uint32_t[other.fWordCount];
    delete[] fBits;
    fBits = bits;
    fWordCount = other.fWordCount;
  }
  _minValue = other._minValue;
  _maxValue = other._maxValue;
  std::memcpy(fBits, other.fBits, sizeof(std::uint32_t) * fWordCount);
}

}  // namespace Vexil::Odb
