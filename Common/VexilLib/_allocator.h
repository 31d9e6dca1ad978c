// Allocators of the library's strings and containers.
//
// An allocator is an empty class; containers make a fresh copy for every call.
// It deals in raw bytes and supplies the holder type through which a
// container keeps its block:
//
//   using pointer = <holder of a T*>;           // default-constructs to null,
//                                               // T* get() const, void set(T*)
//   static constexpr bool kOwnerIndependent;    // optional, see below
//   void* allocate(const void* owner, std::size_t bytes);  // null on failure
//   void  deallocate(void* p);                  // p may be null
//   void* reallocate(void* p, std::size_t bytes);  // null on failure or when
//                                               // resizing is not supported;
//                                               // p stays valid then
//
// `owner` is the address of the container (or string) asking, so that an
// allocator can place the block near its owner (a persistent allocator puts it
// in the storage that holds the owner, and its holder keeps an offset rather
// than an address). Holders are only ever read and written through get/set,
// never copied between owners.
//
// kOwnerIndependent: true when a block may change owners freely (a move may
// hand the block over). When absent it counts as false and moves copy.
#pragma once

#include <cstddef>
#include <cstdlib>

namespace Vexil::Allocator {

// Holder of a plain address.
template <class T>
class PlainPtr {
public:
  PlainPtr() = default;
  explicit PlainPtr(T* p) : fPtr(p) {}
  T* get() const { return fPtr; }
  void set(T* p) { fPtr = p; }

private:
  T* fPtr = nullptr;
};

// The C run-time heap.
template <class T>
class StandardAllocator {
public:
  using value_type = T;
  using pointer = PlainPtr<T>;
  static constexpr bool kOwnerIndependent = true;

  void* allocate(const void* /*owner*/, std::size_t bytes) { return std::malloc(bytes); }
  void deallocate(void* p) { std::free(p); }
  void* reallocate(void* p, std::size_t bytes) { return std::realloc(p, bytes); }
};

// Whether blocks of allocator A may be handed from one owner to another.
template <class A>
constexpr bool ownerIndependent() {
  if constexpr (requires { A::kOwnerIndependent; })
    return A::kOwnerIndependent;
  else
    return false;
}

}  // namespace Vexil::Allocator
