// Persistent vectors: the library's vector over the raw allocator, so the
// element array is a raw-data block of the storage that holds the vector and
// the vector itself keeps an offset (12 bytes: capacity, size, array).
//
// OdbVector<T>: plain values or element structs whose persistent members
// (strings, object pointers) go through their own transfers when elements
// are assigned. OdbSortedVector: elements are their own keys (< and ==).
// OdbSortedVectorOld: elements offer key() and compare(key).
// OdbIdStructVector<T>: elements begin with a u32 object id of the same
// storage; the ids take part in enumeration, streaming and id mapping.
//
// Copy assignment is the vector transfer of the thread's mode; the id
// structure vector refuses the plain mode.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "_OdbAllocators.h"
#include "_OdbTransfer.h"
#include "_vector.h"

namespace Vexil::Odb {

namespace OdbVectorDetail {

template <class T>
using Base = Containers::VectorT<T, OdbRawAllocator<T>>;

// The library vector's bytes: capacity, size, the array's holder.
#pragma pack(push, 1)
struct Layout {
  std::uint32_t fCapacity;
  std::uint32_t fSize;
  OdbRawDataPtrBase fData;
};
#pragma pack(pop)
static_assert(sizeof(Layout) == 12);

template <class T>
Layout& layoutOf(Base<T>& v) {
  static_assert(sizeof(Base<T>) == sizeof(Layout));
  return *reinterpret_cast<Layout*>(&v);
}
template <class T>
const Layout& layoutOf(const Base<T>& v) {
  static_assert(sizeof(Base<T>) == sizeof(Layout));
  return *reinterpret_cast<const Layout*>(&v);
}

// Zeroed bytes of one element that take the plain fields of an assignment
// whose persistent members only read their source (enumeration, writing).
// Never constructed or destroyed.
template <class T>
struct Scratch {
  alignas(T) unsigned char bytes[sizeof(T)] = {};
  T& element() { return *reinterpret_cast<T*>(bytes); }
};

// Traces of the vector unit's group.
void traceRemap(std::uint32_t oldId, std::uint32_t newId);
void traceNotCopied(std::uint32_t id);

template <class T>
constexpr bool kPlain = std::is_trivially_copyable_v<T>;

template <class T>
T* arrayOf(const Base<T>& v) {
  return static_cast<T*>(layoutOf(v).fData.getRaw());
}

// The array becomes a fresh zero-filled one of exactly n slots (none for 0);
// the old elements are destroyed (their own blocks freed) and the old array
// freed. When no fresh array can be had: n above the capacity throws "Could
// not grow vector" and changes nothing; else the old array is zeroed and kept.
template <class T>
void setSizeDiscard(Base<T>& v, std::uint32_t n) {
  Layout& l = layoutOf(v);
  T* old = arrayOf(v);
  // An array it holds already is a way on: the storage's full error only
  // when the array must grow.
  const std::size_t bytes = std::size_t(n) * sizeof(T);
  void* fresh = !n ? nullptr
                   : n > l.fCapacity ? Transfer::allocateRaw(&v, bytes) : Transfer::allocateRawIfRoom(&v, bytes);
  if (n && !fresh) {
    if (n > l.fCapacity) Containers::detail::throwCouldNotGrow();
    v.clear();
    std::memset(static_cast<void*>(old), 0, std::size_t(n) * sizeof(T));
    l.fSize = n;
    return;
  }
  v.clear();
  Transfer::freeRaw(old);
  l.fData.setRaw(fresh);
  l.fCapacity = n;
  l.fSize = n;
}

// The element transfer of each source element into a scratch element.
template <class T>
void elementsToScratch(const Base<T>& source) {
  if constexpr (!kPlain<T>) {
    const T* a = arrayOf(source);
    for (std::uint32_t i = 0; i < layoutOf(source).fSize; ++i) {
      Scratch<T> scratch;
      scratch.element() = a[i];
    }
  }
}

template <class T>
void transfer(Base<T>& destination, const Base<T>& source) {
  const Layout& sl = layoutOf(source);
  Layout& dl = layoutOf(destination);
  switch (transferMode()) {
    case tmEnumIds:
    case tmEnumBlobs:
      elementsToScratch(source);
      return;
    case tmEnumRawData:
      Transfer::noteRawSlot(&sl.fData);
      elementsToScratch(source);
      return;
    case tmStreamOut:
    case tmStreamOutNoBlobs:
      Transfer::writeBytes(arrayOf(source), sl.fSize * std::uint32_t(sizeof(T)));
      elementsToScratch(source);
      return;
    case tmApplyBody:
      // The size comes from a peer's image.
      Transfer::requireStreamVectorSize(&destination, sl.fSize, sizeof(T));
      try {
        setSizeDiscard(destination, sl.fSize);
      } catch (...) {
        Transfer::rethrowStreamResizeFailure();
      }
      return;
    case tmStreamIn:
    case tmStreamInNoBlobs: {
      const std::uint32_t n = dl.fSize;
      if (!n) return;
      T* a = arrayOf(destination);
      if constexpr (kPlain<T>) {
        Transfer::readBytes(a, n * std::uint32_t(sizeof(T)));
      } else {
        // The image bytes come from the sender's storage: they are read
        // into a temporary and assigned, never destroyed.
        struct Free {
          void operator()(void* p) const { std::free(p); }
        };
        std::unique_ptr<void, Free> temp(std::malloc(std::size_t(n) * sizeof(T)));
        if (!temp) throw std::bad_alloc();
        Transfer::readBytes(temp.get(), n * std::uint32_t(sizeof(T)));
        const T* t = static_cast<const T*>(temp.get());
        for (std::uint32_t i = 0; i < n; ++i) a[i] = t[i];
      }
      return;
    }
    case tmCopy:
    case tmCopyMapped: {
      if (&destination == &source) return;
      // Equal array offsets: these bytes were copied from the source (an
      // element of a copied array); the elements are not ours to destroy.
      if (dl.fData.offset() != sl.fData.offset()) destination.clear();
      try {
        dl.fData = sl.fData;
      } catch (...) {
        dl.fCapacity = dl.fSize = 0;
        throw;
      }
      dl.fCapacity = sl.fCapacity;
      dl.fSize = sl.fSize;
      if constexpr (!kPlain<T>) {
        T* a = arrayOf(destination);
        const T* s = arrayOf(source);
        for (std::uint32_t i = 0; i < sl.fSize; ++i) a[i] = s[i];
      }
      return;
    }
    default:
      Transfer::failMode(__FILE__, __LINE__);
  }
}

// Elements begin with a u32 object id.
template <class T>
std::uint32_t idOf(const T& element) {
  std::uint32_t id;
  std::memcpy(&id, static_cast<const void*>(&element), sizeof id);
  return id;
}
template <class T>
void setIdOf(T& element, std::uint32_t id) {
  std::memcpy(static_cast<void*>(&element), &id, sizeof id);
}

template <class T>
void idStructTransfer(Base<T>& destination, const Base<T>& source) {
  static_assert(kPlain<T> && sizeof(T) >= 4, "id structures are plain and begin with a u32 id");
  const Layout& sl = layoutOf(source);
  Layout& dl = layoutOf(destination);
  const std::int32_t mode = transferMode();
  // A received image (the apply-body mode) lives outside every storage: its
  // array offset belongs to the sender and is never resolved.
  const T* s = mode == tmApplyBody ? nullptr : arrayOf(source);
  switch (mode) {
    case tmEnumIds:
      // The ids are references: none for an enumeration of owned ones.
      for (std::uint32_t i = 0; i < sl.fSize; ++i) Transfer::noteIdSlot(&s[i], false);
      return;
    case tmEnumRawData:
      Transfer::noteRawSlot(&sl.fData);
      return;
    case tmEnumBlobs:
      return;
    case tmStreamOut:
    case tmStreamOutNoBlobs:
      for (std::uint32_t i = 0; i < sl.fSize; ++i) {
        T copy;
        std::memcpy(static_cast<void*>(&copy), static_cast<const void*>(&s[i]), sizeof(T));
        setIdOf(copy, Transfer::outgoingId(&s[i], idOf(s[i])));
        Transfer::writeBytes(&copy, std::uint32_t(sizeof(T)));
      }
      return;
    case tmApplyBody:
      // The size comes from a peer's image.
      Transfer::requireStreamVectorSize(&destination, sl.fSize, sizeof(T));
      try {
        setSizeDiscard(destination, sl.fSize);
      } catch (...) {
        Transfer::rethrowStreamResizeFailure();
      }
      return;
    case tmStreamIn:
    case tmStreamInNoBlobs: {
      T* a = arrayOf(destination);
      for (std::uint32_t i = 0; i < dl.fSize; ++i) {
        Transfer::readBytes(&a[i], std::uint32_t(sizeof(T)));
        setIdOf(a[i], Transfer::incomingId(&a[i], idOf(a[i])));
      }
      return;
    }
    case tmCopyMapped: {
      const std::uint32_t n = sl.fSize;
      if (!n) return;
      setSizeDiscard(destination, n);
      dl.fSize = 0;
      T* a = arrayOf(destination);
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t id = 0;
        const bool kept = Transfer::mappedId(&s[i], idOf(s[i]), id);
        traceRemap(idOf(s[i]), id);
        if (!kept) {
          traceNotCopied(idOf(s[i]));
          continue;
        }
        std::memcpy(static_cast<void*>(&a[dl.fSize]), static_cast<const void*>(&s[i]), sizeof(T));
        setIdOf(a[dl.fSize], id);
        ++dl.fSize;
      }
      return;
    }
    default:  // the plain copy included: ids need a map
      Transfer::failMode(__FILE__, __LINE__);
  }
}

}  // namespace OdbVectorDetail

template <class T>
class OdbVector : public OdbVectorDetail::Base<T> {
  using Base = OdbVectorDetail::Base<T>;

public:
  using Base::Base;
  OdbVector() = default;
  explicit OdbVector(OdbVtblTag) {}
  OdbVector(const OdbVector&) = default;
  OdbVector& operator=(const OdbVector& source) {
    OdbVectorDetail::transfer<T>(*this, source);
    return *this;
  }

  T* data() const { return OdbVectorDetail::arrayOf<T>(*this); }
  void setSizeDiscard(std::uint32_t n) { OdbVectorDetail::setSizeDiscard<T>(*this, n); }
};

template <class T, class K, int allowDuplicates = 0>
class OdbSortedVector : public Containers::VectorSortedT<T, K, allowDuplicates, OdbRawAllocator<T>> {
  using Base = Containers::VectorSortedT<T, K, allowDuplicates, OdbRawAllocator<T>>;

public:
  using Base::Base;
  OdbSortedVector() = default;
  explicit OdbSortedVector(OdbVtblTag) {}
  OdbSortedVector(const OdbSortedVector&) = default;
  OdbSortedVector& operator=(const OdbSortedVector& source) {
    OdbVectorDetail::transfer<T>(*this, source);
    return *this;
  }

  void setSizeDiscard(std::uint32_t n) { OdbVectorDetail::setSizeDiscard<T>(*this, n); }
};

// Sorted by each element's key(); compare(key) answers negative, 0 or
// positive as the element comes before, equals or follows the key.
template <class T, class K, int allowDuplicates = 0>
class OdbSortedVectorOld : public OdbVector<T> {
public:
  using OdbVector<T>::OdbVector;
  OdbSortedVectorOld() = default;
  OdbSortedVectorOld(const OdbSortedVectorOld&) = default;
  OdbSortedVectorOld& operator=(const OdbSortedVectorOld& source) {
    OdbVector<T>::operator=(source);
    return *this;
  }

  // The position of an element equal to key, or where it belongs.
  std::uint32_t search(const K& key) const {
    const T* objects = this->data();
    return Containers::sortedPosition(this->size(), [&](unsigned i) { return objects[i].compare(key); });
  }
  T* find(const K& key) {
    const std::uint32_t p = search(key);
    return p < this->size() && this->data()[p].compare(key) == 0 ? this->data() + p : nullptr;
  }
  // False, and nothing inserted, when an element with the key is present.
  bool insert(const T& element) {
    const std::uint32_t p = search(element.key());
    if (p < this->size() && this->data()[p].compare(element.key()) == 0) return false;
    this->insertAt(p, element);
    checkOrder();
    return true;
  }
  void remove(const K& key) {
    const std::uint32_t p = search(key);
    if (p < this->size() && this->data()[p].compare(key) == 0) this->removeAt(p);
    checkOrder();
  }
  void checkOrder() const {
    const T* objects = this->data();
    for (std::uint32_t i = 0; i + 1 < this->size(); ++i)
      VEXIL_ASSERT(allowDuplicates ? objects[i].compare(objects[i+1].key())<=0 : objects[i].compare(objects[i+1].key())<0,
                   "sorted vector out of order");
  }
};

template <class T>
class OdbIdStructVector : public OdbVector<T> {
public:
  using OdbVector<T>::OdbVector;
  OdbIdStructVector() = default;
  OdbIdStructVector(const OdbIdStructVector&) = default;
  OdbIdStructVector& operator=(const OdbIdStructVector& source) {
    OdbVectorDetail::idStructTransfer<T>(*this, source);
    return *this;
  }
};

static_assert(sizeof(OdbVector<std::uint32_t>) == 12);
static_assert(sizeof(OdbSortedVector<std::uint32_t, std::uint32_t>) == 12);
static_assert(sizeof(OdbIdStructVector<std::uint64_t>) == 12);

}  // namespace Vexil::Odb

namespace Vexil {
// Offsets and counts only: movable within their storage.
template <class T>
struct is_bitwise_movable<Odb::OdbVector<T>> : std::true_type {};
template <class T, class K, int d>
struct is_bitwise_movable<Odb::OdbSortedVector<T, K, d>> : std::true_type {};
template <class T, class K, int d>
struct is_bitwise_movable<Odb::OdbSortedVectorOld<T, K, d>> : std::true_type {};
template <class T>
struct is_bitwise_movable<Odb::OdbIdStructVector<T>> : std::true_type {};
}  // namespace Vexil
