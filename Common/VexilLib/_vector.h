// The library's growable arrays. Elements are moved bitwise (realloc,
// memmove), never through their copy constructors, so only bitwise-movable
// element types are accepted (see _movable.h).
//
// The array is kept through the allocator's holder type, so the same template
// serves with an allocator whose holder is an offset rather than an address.
// Not thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "_allocator.h"
#include "_assert.h"
#include "_exceptions.h"
#include "_movable.h"

namespace Vexil::Containers {

namespace detail {
[[noreturn]] inline void throwCouldNotGrow() {
  throw Exceptions::ExceptionBase("Could not grow vector");
}
}  // namespace detail

template <class T, class Alloc = Allocator::StandardAllocator<T>>
class VectorT {
  static_assert(is_bitwise_movable_v<T>,
                "VectorT moves its elements bitwise; this element type does not allow that "
                "(specialise Vexil::is_bitwise_movable if it does)");

public:
  using value_type = T;
  using allocator_type = Alloc;

  VectorT() = default;
  // n value-initialised elements.
  explicit VectorT(unsigned n) {
    if (n) resize(n);
  }
  VectorT(const VectorT& o) { copyFrom(o); }
  VectorT(VectorT&& o) noexcept(Allocator::ownerIndependent<Alloc>()) {
    if constexpr (Allocator::ownerIndependent<Alloc>())
      takeFrom(o);
    else
      copyFrom(o);
  }
  ~VectorT() {
    destroyRange(0, fSize);
    fSize = 0;
    releaseArray();
  }

  VectorT& operator=(const VectorT& o) {
    if (this != &o) {
      destroyRange(0, fSize);
      fSize = 0;
      copyFrom(o);
    }
    return *this;
  }
  VectorT& operator=(VectorT&& o) noexcept(Allocator::ownerIndependent<Alloc>()) {
    if (this == &o) return *this;
    if constexpr (Allocator::ownerIndependent<Alloc>()) {
      destroyRange(0, fSize);
      fSize = 0;
      releaseArray();
      takeFrom(o);
      return *this;
    } else {
      return *this = static_cast<const VectorT&>(o);
    }
  }

  unsigned size() const { return fSize; }
  unsigned capacity() const { return fCapacity; }

  T& at(unsigned index) {
    VEXIL_ASSERT(index<fSize, "vector index out of range");
    return data()[index];
  }
  const T& at(unsigned index) const {
    VEXIL_ASSERT(index<fSize, "vector index out of range");
    return data()[index];
  }
  T& operator[](unsigned index) { return at(index); }
  const T& operator[](unsigned index) const { return at(index); }

  void pushBack(const T& x) {
    if (fSize >= fCapacity) {
      // x may be one of our own elements; it moves along with the array.
      const std::ptrdiff_t own = ownIndex(x);
      grow();
      if (own >= 0) {
        ::new (static_cast<void*>(data() + fSize)) T(data()[own]);
        ++fSize;
        return;
      }
    }
    ::new (static_cast<void*>(data() + fSize)) T(x);
    ++fSize;
  }
  void add(const T& x) { pushBack(x); }
  void append(const T& x) { pushBack(x); }

  void insertAt(unsigned index, const T& x) {
    VEXIL_ASSERT(index<=fSize, "vector index out of range");
    std::ptrdiff_t own = ownIndex(x);
    if (fSize >= fCapacity) grow();
    T* a = data();
    std::memmove(static_cast<void*>(a + index + 1), static_cast<const void*>(a + index),
                 std::size_t(fSize - index) * sizeof(T));
    // An own element at or after the gap has moved up one slot.
    const T* src = own < 0 ? &x : a + own + (unsigned(own) >= index ? 1 : 0);
    ::new (static_cast<void*>(a + index)) T(*src);
    ++fSize;
  }

  void removeAt(unsigned index) {
    VEXIL_ASSERT(index<fSize, "vector index out of range");
    T* a = data();
    a[index].~T();
    std::memmove(static_cast<void*>(a + index), static_cast<const void*>(a + index + 1),
                 std::size_t(fSize - index - 1) * sizeof(T));
    --fSize;
  }

  // Destroys the elements; the array stays for refilling.
  void clear() {
    destroyRange(0, fSize);
    fSize = 0;
  }

  void resize(unsigned n) {
    reserve(n);
    if (n > fSize) {
      T* a = data();
      for (unsigned i = fSize; i < n; ++i) {
        ::new (static_cast<void*>(a + i)) T();
        fSize = i + 1;
      }
    } else {
      destroyRange(n, fSize);
      fSize = n;
    }
  }

  // Reallocates to exactly n slots when the capacity is smaller; never shrinks.
  void reserve(unsigned n) {
    if (fCapacity < n) reallocate(n);
  }

  // Index of the first element equal to x, or 0xFFFFFFFF.
  unsigned indexOf(const T& x) const {
    const T* a = data();
    for (unsigned i = 0; i < fSize; ++i)
      if (a[i] == x) return i;
    return 0xFFFFFFFFu;
  }

protected:
  T* data() const { return fData.get(); }

  void destroyRange(unsigned from, unsigned to) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      T* a = data();
      for (unsigned i = from; i < to; ++i) a[i].~T();
    }
  }

private:
  std::ptrdiff_t ownIndex(const T& x) const {
    const T* a = data();
    if (!a) return -1;
    auto p = reinterpret_cast<std::uintptr_t>(&x);
    auto b = reinterpret_cast<std::uintptr_t>(a);
    if (p < b || p >= b + std::uintptr_t(fSize) * sizeof(T)) return -1;
    return std::ptrdiff_t((p - b) / sizeof(T));
  }

  void grow() {
    if (fCapacity >= 0x80000000u) detail::throwCouldNotGrow();
    reallocate(fCapacity ? 2 * fCapacity : 1);
  }

  // Moves the array to m slots. On failure everything stays as it was and
  // "Could not grow vector" is thrown.
  void reallocate(std::uint32_t m) {
    if (fCapacity == m) return;
    T* old = data();
    if (m == 0) {
      releaseArray();
      return;
    }
    const std::size_t bytes = std::size_t(m) * sizeof(T);
    void* fresh = old ? Alloc().reallocate(old, bytes) : nullptr;
    if (!fresh) {
      fresh = Alloc().allocate(this, bytes);
      if (!fresh) detail::throwCouldNotGrow();
      if (old) {
        const std::uint32_t keep = fCapacity < m ? fCapacity : m;
        std::memcpy(fresh, static_cast<const void*>(old), std::size_t(keep) * sizeof(T));
        Alloc().deallocate(old);
      }
    }
    fData.set(static_cast<T*>(fresh));
    fCapacity = m;
  }

  void releaseArray() {
    if (T* a = data()) Alloc().deallocate(a);
    fData.set(nullptr);
    fCapacity = 0;
  }

  // Expects no elements: the array becomes exactly o's size.
  void copyFrom(const VectorT& o) {
    reallocate(o.fSize);
    const T* src = o.data();
    T* a = data();
    for (unsigned i = 0; i < o.fSize; ++i) {
      ::new (static_cast<void*>(a + i)) T(src[i]);
      fSize = i + 1;
    }
  }

  // Expects no array.
  void takeFrom(VectorT& o) {
    fData.set(o.data());
    fCapacity = o.fCapacity;
    fSize = o.fSize;
    o.fData.set(nullptr);
    o.fCapacity = 0;
    o.fSize = 0;
  }

protected:
  std::uint32_t fCapacity = 0;
  std::uint32_t fSize = 0;

private:
  typename Alloc::pointer fData;
};

template <class T>
using Vector = VectorT<T, Allocator::StandardAllocator<T>>;

// A vector of pointers to T. With owner = 1 it owns its targets: clear(),
// removeAt() and the destructor delete them (null slots are skipped), and it
// cannot be copied (two owners would delete each target twice).
template <class T, class Alloc = Allocator::StandardAllocator<T*>, int owner = 0>
class VectorPtrT : public VectorT<T*, Alloc> {
  using Base = VectorT<T*, Alloc>;

  // A move that copies (allocators that place by owner) would leave two owners.
  static constexpr bool kMovable = owner == 0 || Allocator::ownerIndependent<Alloc>();

public:
  using Base::Base;
  VectorPtrT() = default;
  VectorPtrT(const VectorPtrT&) requires(owner == 0) = default;
  VectorPtrT(VectorPtrT&&) requires(kMovable) = default;
  VectorPtrT& operator=(const VectorPtrT&) requires(owner == 0) = default;
  VectorPtrT& operator=(VectorPtrT&& o) requires(kMovable) {
    if (this != &o) {
      deleteTargets();
      Base::operator=(static_cast<Base&&>(o));
    }
    return *this;
  }
  ~VectorPtrT() { deleteTargets(); }

  void clear() {
    deleteTargets();
    Base::clear();
  }
  void removeAt(unsigned index) {
    if constexpr (owner != 0) delete this->at(index);
    Base::removeAt(index);
  }

private:
  void deleteTargets() {
    if constexpr (owner != 0) {
      T** a = this->data();
      for (unsigned i = 0; i < this->fSize; ++i) {
        delete a[i];
        a[i] = nullptr;
      }
    }
  }
};

template <class T, int owner = 0>
using VectorPtr = VectorPtrT<T, Allocator::StandardAllocator<T*>, owner>;

// Binary search over a sorted sequence of `count` elements: the index of an
// element that compares equal, or the index where the key belongs.
// compareAt(i) answers below 0, 0 or above 0 as element i comes before,
// equals or follows the key.
template <class CompareAt>
unsigned sortedPosition(unsigned count, CompareAt compareAt) {
  unsigned lo = 0, hi = count;
  while (lo < hi) {
    const unsigned mid = lo + (hi - lo) / 2;
    const int c = compareAt(mid);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return hi;
}

// A vector kept in ascending order; elements are their own keys (K) and are
// compared directly with < and ==.
template <class T, class K, int allowDuplicates = 0, class Alloc = Allocator::StandardAllocator<T>>
class VectorSortedT : public VectorT<T, Alloc> {
  using Base = VectorT<T, Alloc>;

public:
  using Base::Base;

  // Position of an element equal to key, or where key belongs.
  unsigned search(const K& key) const {
    const T* a = this->data();
    return sortedPosition(this->fSize, [&](unsigned i) { return a[i] == key ? 0 : a[i] < key ? -1 : 1; });
  }

  T* find(const K& key) {
    const unsigned p = search(key);
    return p < this->fSize && this->data()[p] == key ? this->data() + p : nullptr;
  }
  const T* find(const K& key) const { return const_cast<VectorSortedT*>(this)->find(key); }

  // False (and nothing inserted) when an equal key is present and
  // duplicates are not allowed.
  bool insert(const T& x) {
    const unsigned p = search(x);
    if (!allowDuplicates && p < this->fSize && this->data()[p] == x) return false;
    this->insertAt(p, x);
    checkOrder();
    return true;
  }

  void remove(const K& key) {
    const unsigned p = search(key);
    if (p < this->fSize && this->data()[p] == key) this->removeAt(p);
    checkOrder();
  }

  void checkOrder() const {
    const T* objects = this->data();
    for (unsigned i = 0; i + 1 < this->fSize; ++i)
      VEXIL_ASSERT(allowDuplicates ? objects[i] <= objects[i+1] : objects[i] < objects[i+1],
                   "sorted vector out of order");
  }
};

}  // namespace Vexil::Containers

namespace Vexil {
template <class T, class Alloc>
struct is_bitwise_movable<Containers::VectorT<T, Alloc>>
    : is_bitwise_movable<typename Alloc::pointer> {};
template <class T, class Alloc, int owner>
struct is_bitwise_movable<Containers::VectorPtrT<T, Alloc, owner>>
    : is_bitwise_movable<typename Alloc::pointer> {};
template <class T, class K, int allowDuplicates, class Alloc>
struct is_bitwise_movable<Containers::VectorSortedT<T, K, allowDuplicates, Alloc>>
    : is_bitwise_movable<typename Alloc::pointer> {};
}  // namespace Vexil
