// HeapFixed: a pool of equal-sized records that grows in chunks (each twice
// the pool's size so far) and recycles freed records through a free list;
// records go back to the C heap only with the pool.
//
// Hashtable: a chained hash table whose element records come from a
// HeapFixed. Its bucket count is fixed at construction, or, for a table made
// to grow, doubles once it holds twice as many values as buckets and goes
// back to the first count when the table empties (so that walking it costs
// what it holds, not the largest it ever was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "_assert.h"

namespace Vexil::Heaps {

// Growth setting some pools are declared with; every pool grows by doubling.
inline constexpr int CONTAINER_DOUBLE_GRANULARITY = 2;

namespace HeapDetail {
// calloc'ed chunk of n records of `size` bytes; throws when the heap has none.
void* allocateChunk(std::size_t n, std::size_t size);
void freeChunk(void* chunk);
}  // namespace HeapDetail

template <class E, int Unused = 1, int Granularity = -1>
class HeapFixed {
public:
  // With n > 0 the first chunk of n records is taken at once.
  explicit HeapFixed(uint32_t n = 0) {
    if (n) addChunk(n);
  }
  HeapFixed(const HeapFixed&) = delete;
  HeapFixed& operator=(const HeapFixed&) = delete;
  ~HeapFixed() {
    for (void* c : fChunks) HeapDetail::freeChunk(c);
  }

  // A free record (zero-filled when it is new, as left when it was recycled).
  // When none is free a chunk of max(2 x total, 1) records is added first;
  // when that cannot be had, throws and the pool is unchanged.
  E* alloc() {
    if (!fFreeHead) addChunk(fTotal ? 2 * uint64_t(fTotal) : 1);
    unsigned char* rec = fFreeHead;
    fFreeHead = nextOf(rec);
    return reinterpret_cast<E*>(rec);
  }
  // Puts the record back at the head of the free list; runs no destructor.
  void free(E* e) {
    unsigned char* rec = reinterpret_cast<unsigned char*>(e);
    setNext(rec, fFreeHead);
    fFreeHead = rec;
  }

  uint32_t total() const { return fTotal; }
  std::size_t chunkCount() const { return fChunks.size(); }

private:
  static constexpr std::size_t kAlign = alignof(E) > alignof(void*) ? alignof(E) : alignof(void*);
  static constexpr std::size_t kRecordSize =
      ((sizeof(E) > sizeof(void*) ? sizeof(E) : sizeof(void*)) + kAlign - 1) / kAlign * kAlign;
  static_assert(kAlign <= alignof(std::max_align_t), "records come from the C heap");

  static unsigned char* nextOf(unsigned char* rec) {
    unsigned char* next;
    std::memcpy(&next, rec, sizeof next);
    return next;
  }
  static void setNext(unsigned char* rec, unsigned char* next) { std::memcpy(rec, &next, sizeof next); }

  // Links the new records in order, the last to the old head.
  void addChunk(uint64_t n) {
    VEXIL_ASSERT(n <= UINT32_MAX - fTotal, "fixed-size heap too large");
    fChunks.reserve(fChunks.size() + 1);
    auto* chunk = static_cast<unsigned char*>(HeapDetail::allocateChunk(std::size_t(n), kRecordSize));
    fChunks.push_back(chunk);
    for (uint64_t i = 0; i + 1 < n; ++i) setNext(chunk + i * kRecordSize, chunk + (i + 1) * kRecordSize);
    setNext(chunk + (n - 1) * kRecordSize, fFreeHead);
    fFreeHead = chunk;
    fTotal += uint32_t(n);
  }

  std::vector<void*> fChunks;
  uint32_t fTotal = 0;
  unsigned char* fFreeHead = nullptr;
};

}  // namespace Vexil::Heaps

namespace Vexil::Containers {

// How a table finds the key of its values. The default asks the value type:
//   using Key = ...;  static uint32_t hash(const Key&);  Key key() const;
// (a reference return for key() is fine). Numbers are their own keys.
template <class T>
struct HashtableTraits {
  using Key = typename T::Key;
  static uint32_t hash(const Key& k) { return T::hash(k); }
  static decltype(auto) key(const T& v) { return v.key(); }
};

template <class T>
  requires std::is_integral_v<T>
struct HashtableTraits<T> {
  using Key = T;
  static uint32_t hash(const Key& k) { return uint32_t(k); }
  static Key key(const T& v) { return v; }
};

template <class T, class Traits = HashtableTraits<T>>
class Hashtable {
public:
  using Key = typename Traits::Key;

  enum class Growth { kFixed, kWithCount };

  explicit Hashtable(uint32_t bucketCount, Growth growth = Growth::kFixed)
      : fBuckets(checkedBucketCount(bucketCount), nullptr), fHeap(bucketCount), fFirstBucketCount(bucketCount),
        fGrows(growth == Growth::kWithCount) {}
  Hashtable(const Hashtable&) = delete;
  Hashtable& operator=(const Hashtable&) = delete;
  ~Hashtable() { clear(); }

  // A new element at the head of the key's bucket, built from args; returns
  // its value for the caller to fill in. Duplicates are not looked for.
  template <class... Args>
  T* insertNew(const Key& key, Args&&... args) {
    Element* e = fHeap.alloc();
    try {
      ::new (static_cast<void*>(e->storage)) T(std::forward<Args>(args)...);
    } catch (...) {
      fHeap.free(e);
      throw;
    }
    // Before the new one is linked: its value has no key until the caller
    // fills it in.
    if (fGrows && (fCount + 1) / 2 > fBuckets.size()) rehash(2 * uint32_t(fBuckets.size()) + 1);
    Element*& head = fBuckets[bucketOf(key)];
    e->next = head;
    head = e;
    ++fCount;
    return e->value();
  }

  // The first value of the first non-empty bucket, or null.
  T* first() const { return firstFrom(0); }
  // The value after v: along its chain, else the first of a later bucket.
  T* next(const T* v) const {
    const Element* e = elementOf(v);
    if (e->next) return e->next->value();
    return firstFrom(bucketOf(Traits::key(*v)) + 1);
  }

  // The newest value with the key, or null.
  T* find(const Key& key) const {
    for (Element* e = fBuckets[bucketOf(key)]; e; e = e->next)
      if (Traits::key(*e->value()) == key) return e->value();
    return nullptr;
  }
  // Removes the newest value with the key; true when there was one.
  bool remove(const Key& key) {
    for (Element** link = &fBuckets[bucketOf(key)]; *link; link = &(*link)->next) {
      Element* e = *link;
      if (Traits::key(*e->value()) == key) {
        *link = e->next;
        release(e);
        shrinkWhenEmpty();
        return true;
      }
    }
    return false;
  }

  // Every element back to the pool, from the last bucket to the first; the
  // pool keeps its chunks.
  void clear() {
    for (std::size_t b = fBuckets.size(); b-- > 0;) {
      Element* e = fBuckets[b];
      fBuckets[b] = nullptr;
      while (e) {
        Element* next = e->next;
        release(e);
        e = next;
      }
    }
    shrinkWhenEmpty();
  }

  uint32_t size() const { return fCount; }
  uint32_t bucketCount() const { return uint32_t(fBuckets.size()); }
  uint32_t poolTotal() const { return fHeap.total(); }

private:
  struct Element {
    Element* next;
    alignas(T) unsigned char storage[sizeof(T)];
    T* value() { return std::launder(reinterpret_cast<T*>(storage)); }
    const T* value() const { return std::launder(reinterpret_cast<const T*>(storage)); }
  };

  static uint32_t checkedBucketCount(uint32_t bucketCount) {
    VEXIL_ASSERT(bucketCount > 0, "a hash table needs at least one bucket");
    return bucketCount;
  }
  uint32_t bucketOf(const Key& key) const { return Traits::hash(key) % uint32_t(fBuckets.size()); }
  static Element* elementOf(const T* v) {
    return reinterpret_cast<Element*>(reinterpret_cast<unsigned char*>(const_cast<T*>(v)) -
                                      offsetof(Element, storage));
  }
  T* firstFrom(std::size_t b) const {
    for (; b < fBuckets.size(); ++b)
      if (fBuckets[b]) return fBuckets[b]->value();
    return nullptr;
  }
  void release(Element* e) {
    e->value()->~T();
    fHeap.free(e);
    --fCount;
  }
  void shrinkWhenEmpty() {
    if (fGrows && fCount == 0 && fBuckets.size() != fFirstBucketCount) fBuckets.assign(fFirstBucketCount, nullptr);
  }
  // Relinks every element into `count` buckets; values keep their addresses
  // and values of one key their order.
  void rehash(uint32_t count) {
    std::vector<Element*> buckets(count, nullptr);
    std::vector<Element*> tails(count, nullptr);
    for (Element* chain : fBuckets) {
      while (chain) {
        Element* e = chain;
        chain = e->next;
        e->next = nullptr;
        const uint32_t b = Traits::hash(Traits::key(*e->value())) % count;
        (tails[b] ? tails[b]->next : buckets[b]) = e;
        tails[b] = e;
      }
    }
    fBuckets.swap(buckets);
  }

  std::vector<Element*> fBuckets;
  Heaps::HeapFixed<Element, 1, -1> fHeap;
  uint32_t fCount = 0;
  uint32_t fFirstBucketCount;
  bool fGrows;
};

}  // namespace Vexil::Containers
