// A map from 32-bit keys (file offsets) to small values for work that is
// done again and again, like the checks run at every commit: clear() keeps
// the memory, so a map that is filled and cleared many times allocates only
// while it grows. Entries stay in insertion order; a key is found through an
// open-addressed index whose slots carry the generation that filled them, so
// clearing the index costs nothing.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace Vexil::Odb {

template <class V>
class U32Map {
public:
  using Entry = std::pair<std::uint32_t, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  void clear() {
    fEntries.clear();
    if (++fGeneration == 0) {
      // Once in four billion clears: no stale slot may match again.
      for (Slot& slot : fSlots) slot.generation = 0;
      fGeneration = 1;
    }
  }
  // Lets go of the memory when a large piece of work left much of it.
  void shrinkAbove(std::size_t entries) {
    if (fEntries.capacity() <= entries) return;
    std::vector<Entry>().swap(fEntries);
    std::vector<Slot>().swap(fSlots);
    fGeneration = 1;
  }

  std::size_t size() const { return fEntries.size(); }
  bool empty() const { return fEntries.empty(); }
  const_iterator begin() const { return fEntries.begin(); }
  const_iterator end() const { return fEntries.end(); }

  const V* find(std::uint32_t key) const {
    const std::uint32_t at = slotOf(key);
    return at == kNone ? nullptr : &fEntries[fSlots[at].entry].second;
  }
  V* find(std::uint32_t key) { return const_cast<V*>(static_cast<const U32Map*>(this)->find(key)); }
  bool contains(std::uint32_t key) const { return find(key) != nullptr; }

  // The key's value, a default one added when the key is new.
  V& operator[](std::uint32_t key) { return *insert(key, V{}).first; }
  // Adds the key with the value unless it is there; the value in the map
  // and whether it was added.
  std::pair<V*, bool> insert(std::uint32_t key, const V& value) {
    if (V* found = find(key)) return {found, false};
    if ((fEntries.size() + 1) * 2 > fSlots.size()) grow();
    fEntries.emplace_back(key, value);
    place(key, static_cast<std::uint32_t>(fEntries.size() - 1));
    return {&fEntries.back().second, true};
  }

private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t generation = 0;
    std::uint32_t entry = 0;
  };

  std::uint32_t hashOf(std::uint32_t key) const {
    return static_cast<std::uint32_t>((std::uint64_t(key) * 0x9E3779B97F4A7C15ull) >> 32) & (fMask);
  }
  std::uint32_t slotOf(std::uint32_t key) const {
    if (fSlots.empty()) return kNone;
    for (std::uint32_t at = hashOf(key);; at = (at + 1) & fMask) {
      const Slot& slot = fSlots[at];
      if (slot.generation != fGeneration) return kNone;
      if (fEntries[slot.entry].first == key) return at;
    }
  }
  void place(std::uint32_t key, std::uint32_t entry) {
    std::uint32_t at = hashOf(key);
    while (fSlots[at].generation == fGeneration) at = (at + 1) & fMask;
    fSlots[at] = Slot{fGeneration, entry};
  }
  void grow() {
    const std::size_t slots = fSlots.empty() ? 64 : fSlots.size() * 2;
    fSlots.assign(slots, Slot{});
    fMask = static_cast<std::uint32_t>(slots - 1);
    fGeneration = 1;
    for (std::uint32_t i = 0; i < fEntries.size(); ++i) place(fEntries[i].first, i);
  }

  std::vector<Entry> fEntries;
  std::vector<Slot> fSlots;
  std::uint32_t fMask = 0;
  std::uint32_t fGeneration = 1;
};

// A set of 32-bit keys with the same reuse.
class U32Set {
public:
  void clear() { fMap.clear(); }
  void shrinkAbove(std::size_t entries) { fMap.shrinkAbove(entries); }
  std::size_t size() const { return fMap.size(); }
  bool contains(std::uint32_t key) const { return fMap.contains(key); }
  bool insert(std::uint32_t key) { return fMap.insert(key, 0).second; }
  template <class It>
  void insert(It first, It last) {
    for (; first != last; ++first) insert(*first);
  }

  // The keys in insertion order.
  class const_iterator {
  public:
    using Inner = U32Map<char>::const_iterator;
    explicit const_iterator(Inner at) : fAt(at) {}
    std::uint32_t operator*() const { return fAt->first; }
    const_iterator& operator++() {
      ++fAt;
      return *this;
    }
    bool operator!=(const const_iterator& other) const { return fAt != other.fAt; }

  private:
    Inner fAt;
  };
  const_iterator begin() const { return const_iterator(fMap.begin()); }
  const_iterator end() const { return const_iterator(fMap.end()); }

private:
  U32Map<char> fMap;
};

}  // namespace Vexil::Odb
