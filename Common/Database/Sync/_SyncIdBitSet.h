// An ordered set of 32-bit object ids kept as one bit per id, in pages of
// 64K ids made when first used. Every read of a storage object lands here
// while access tracking is on, so an insert is a few instructions with no
// allocation once the id's page exists; ids come dense from the storage, so
// a page is far smaller than a tree node per id.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vexil::Sync {

class IdBitSet {
public:
  // True when the id was not in the set yet.
  bool insert(std::uint32_t id) {
    const std::size_t p = id >> kPageBits;
    if (p >= fPages.size()) fPages.resize(p + 1);
    std::unique_ptr<Page>& page = fPages[p];
    if (!page) page = std::make_unique<Page>();
    std::uint64_t& word = (*page)[(id & kPageMask) >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (id & 63);
    if (word & bit) return false;
    word |= bit;
    ++fSize;
    return true;
  }

  // 1 when the id is in the set, else 0.
  std::size_t count(std::uint32_t id) const {
    const std::size_t p = id >> kPageBits;
    if (p >= fPages.size() || !fPages[p]) return 0;
    return ((*fPages[p])[(id & kPageMask) >> 6] >> (id & 63)) & 1;
  }
  bool contains(std::uint32_t id) const { return count(id) != 0; }

  // 1 when the id was in the set, else 0.
  std::size_t erase(std::uint32_t id) {
    if (!count(id)) return 0;
    (*fPages[id >> kPageBits])[(id & kPageMask) >> 6] &= ~(std::uint64_t(1) << (id & 63));
    --fSize;
    return 1;
  }

  std::size_t size() const { return fSize; }
  bool empty() const { return fSize == 0; }
  // Also gives the pages back.
  void clear() {
    fPages.clear();
    fSize = 0;
  }

  // Calls f(id) for every id, from the smallest.
  template <class F>
  void forEach(F&& f) const {
    for (std::size_t p = 0; p < fPages.size(); ++p) {
      if (!fPages[p]) continue;
      const Page& page = *fPages[p];
      for (std::size_t w = 0; w < page.size(); ++w)
        for (std::uint64_t bits = page[w]; bits; bits &= bits - 1)
          f(std::uint32_t((p << kPageBits) | (w << 6) | std::size_t(std::countr_zero(bits))));
    }
  }

private:
  static constexpr unsigned kPageBits = 16;
  static constexpr std::uint32_t kPageMask = (1u << kPageBits) - 1;
  using Page = std::array<std::uint64_t, (std::size_t(1) << kPageBits) / 64>;

  std::vector<std::unique_ptr<Page>> fPages;
  std::size_t fSize = 0;
};

}  // namespace Vexil::Sync
