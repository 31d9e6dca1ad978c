// The library's string: one pointer to the first character of the text, or
// null for the empty string. Length, capacity and (for the shared scheme) the
// reference count live in a header directly in front of the text.
//
// RefCntStrScheme: blocks shared between copies and reference counted; the
// first write into a shared block copies it. The count is not atomic: strings
// are handed between threads, never shared.
// SimpleStrScheme: unshared blocks through the scheme's allocator (the
// persistent string keeps its text in the storage heap with it).
//
// Both are bitwise movable: no string points into itself.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>

#include "_allocator.h"
#include "_movable.h"

namespace Vexil::String {

// Handed out wherever a null string must give a C string. Its bound is not
// visible here, so `s.c_str() + n` on a non-null string draws no bounds warning.
extern const char kEmptyCharText[];

template <class C>
const C* emptyText() {
  static constexpr C empty[1] = {};
  return empty;
}
template <>
inline const char* emptyText<char>() {
  return kEmptyCharText;
}

namespace detail {

// vsnprintf; kept out of line so this header does not pull in <cstdio>.
__attribute__((format(printf, 3, 0))) int vformat(char* buf, std::size_t size, const char* fmt,
                                                  va_list args);

[[noreturn]] void throwOutOfMemory();

template <class C>
std::size_t textLength(const C* s) {
  return std::char_traits<C>::length(s);
}

template <class C>
bool pointsInto(const C* p, const C* begin, const C* end) {
  auto a = reinterpret_cast<std::uintptr_t>(p);
  return a >= reinterpret_cast<std::uintptr_t>(begin) && a < reinterpret_cast<std::uintptr_t>(end);
}

// The holder of a string's block in the allocator's pointer type; dropping
// it releases the block through its scheme.
template <class Scheme>
class BlockHolder {
public:
  using C = typename Scheme::Char;
  BlockHolder() = default;
  BlockHolder(const BlockHolder&) = delete;
  BlockHolder& operator=(const BlockHolder&) = delete;
  ~BlockHolder() { Scheme::release(get()); }
  C* get() const { return fHolder.get(); }
  void set(C* text) { fHolder.set(text); }

private:
  typename Scheme::Alloc::pointer fHolder;
};

}  // namespace detail

// Rounded capacity of a block sized for n characters: n with its two lowest
// bits set, so that a char block is a multiple of 4 bytes.
constexpr std::uint32_t roundCapacity(std::uint32_t n) { return n | 3u; }

// Counted text against a terminated one, characters as signed values. An
// embedded NUL in the counted text ranks it after s by the characters left.
template <class C>
int compareCountedText(const C* text, std::uint32_t length, const C* s) {
  using S = std::make_signed_t<C>;
  if (!s) s = emptyText<C>();
  for (std::uint32_t i = 0; i < length; ++i) {
    const int a = static_cast<S>(text[i]);
    const int b = static_cast<S>(s[i]);
    if (a != b) return b == 0 ? 1 : a - b;
    if (b == 0) return static_cast<int>(length - i - 1);
  }
  return s[length] == 0 ? 0 : -1;
}

// Shared, reference-counted blocks {int32 refCount, u32 length, u32 capacity,
// text, NUL}.
template <class C, class A>
class RefCntStrScheme {
public:
  using Char = C;
  using Alloc = A;
  struct Header {
    std::int32_t refCount;
    std::uint32_t length;
    std::uint32_t capacity;
  };
  static_assert(sizeof(Header) == 12);
  static constexpr bool kStealOnMove = true;

  static constexpr std::size_t blockBytes(std::uint32_t capacity) {
    return sizeof(Header) + (std::size_t(capacity) + 1) * sizeof(C);
  }
  static Header* header(const C* text) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(const_cast<C*>(text)) - sizeof(Header));
  }
  static std::uint32_t length(const C* text) { return text ? header(text)->length : 0; }
  static std::uint32_t capacity(const C* text) { return text ? header(text)->capacity : 0; }
  static void setLength(C* text, std::uint32_t n) { header(text)->length = n; }
  static bool isShared(const C* text) { return text && header(text)->refCount >= 2; }
  static std::int32_t refCount(const C* text) { return text ? header(text)->refCount : 0; }

  // Fills a fresh block: count 0, the first `length` characters of `src`, NUL.
  static C* initData(void* block, std::uint32_t capacity, std::uint32_t length, const C* src) {
    auto* h = static_cast<Header*>(block);
    h->refCount = 0;
    h->length = length;
    h->capacity = capacity;
    C* text = reinterpret_cast<C*>(h + 1);
    if (length) std::memcpy(text, src, length * sizeof(C));
    text[length] = C();
    return text;
  }
  // A block of its own (count 1) holding `length` characters of `src`.
  static C* newBlock(const void* owner, std::uint32_t capacity, const C* src, std::uint32_t length) {
    void* block = A().allocate(owner, blockBytes(capacity));
    if (!block) detail::throwOutOfMemory();
    C* text = initData(block, capacity, length, src);
    header(text)->refCount = 1;
    return text;
  }
  // What a copy of a string holding `text` holds: the same block.
  static C* share(const void* /*owner*/, C* text) {
    if (text) ++header(text)->refCount;
    return text;
  }
  static void release(C* text) {
    if (text && --header(text)->refCount == 0) A().deallocate(header(text));
  }

  // Holder of one reference; dropping it releases the reference.
  using DataPtr = detail::BlockHolder<RefCntStrScheme>;
};

// Unshared blocks {u32 length, u32 capacity, text, NUL}; copying a string
// copies its characters into a new block.
template <class C, class A>
class SimpleStrScheme {
public:
  using Char = C;
  using Alloc = A;
  struct Header {
    std::uint32_t length;
    std::uint32_t capacity;
  };
  static_assert(sizeof(Header) == 8);
  // A block placed by its owner's address must not change owners.
  static constexpr bool kStealOnMove = Allocator::ownerIndependent<A>();

  static constexpr std::size_t blockBytes(std::uint32_t capacity) {
    return sizeof(Header) + (std::size_t(capacity) + 1) * sizeof(C);
  }
  static Header* header(const C* text) {
    return reinterpret_cast<Header*>(reinterpret_cast<char*>(const_cast<C*>(text)) - sizeof(Header));
  }
  static std::uint32_t length(const C* text) { return text ? header(text)->length : 0; }
  static std::uint32_t capacity(const C* text) { return text ? header(text)->capacity : 0; }
  static void setLength(C* text, std::uint32_t n) { header(text)->length = n; }
  static bool isShared(const C*) { return false; }

  static C* initData(void* block, std::uint32_t capacity, std::uint32_t length, const C* src) {
    auto* h = static_cast<Header*>(block);
    h->length = length;
    h->capacity = capacity;
    C* text = reinterpret_cast<C*>(h + 1);
    if (length) std::memcpy(text, src, length * sizeof(C));
    text[length] = C();
    return text;
  }
  static C* newBlock(const void* owner, std::uint32_t capacity, const C* src, std::uint32_t length) {
    void* block = A().allocate(owner, blockBytes(capacity));
    if (!block) detail::throwOutOfMemory();
    return initData(block, capacity, length, src);
  }
  static C* share(const void* owner, C* text) {
    if (!text) return nullptr;
    const std::uint32_t n = length(text);
    return newBlock(owner, roundCapacity(n), text, n);
  }
  static void release(C* text) {
    if (text) A().deallocate(header(text));
  }

  // Holder of the block; dropping it frees the block.
  using DataPtr = detail::BlockHolder<SimpleStrScheme>;
};

template <class C, class Scheme>
class BasicStringT {
public:
  using Char = C;
  using StrScheme = Scheme;

  BasicStringT() = default;
  BasicStringT(const C* s) {
    if (s) fData.set(fromBuffer(s, checkedLength(detail::textLength(s))));
  }
  // `len` characters of `buf`, which need not be terminated.
  BasicStringT(const C* buf, int len) {
    if (buf) fData.set(fromBuffer(buf, len > 0 ? std::uint32_t(len) : 0));
  }
  // An empty view gives the null string.
  BasicStringT(std::basic_string_view<C> v) {
    if (!v.empty()) fData.set(fromBuffer(v.data(), checkedLength(v.size())));
  }
  BasicStringT(const std::basic_string<C>& s) : BasicStringT(std::basic_string_view<C>(s)) {}
  BasicStringT(const BasicStringT& o) { fData.set(Scheme::share(&fData, o.text())); }
  BasicStringT(BasicStringT&& o) noexcept(Scheme::kStealOnMove) {
    if constexpr (Scheme::kStealOnMove) {
      fData.set(o.text());
      o.fData.set(nullptr);
    } else {
      fData.set(Scheme::share(&fData, o.text()));
    }
  }
  ~BasicStringT() = default;  // the holder drops the block

  // The new block is built before the old one is dropped, so `s` may point
  // into this string's own text.
  BasicStringT& operator=(const C* s) {
    install(s ? fromBuffer(s, checkedLength(detail::textLength(s))) : nullptr);
    return *this;
  }
  BasicStringT& operator=(std::basic_string_view<C> v) {
    install(v.empty() ? nullptr : fromBuffer(v.data(), checkedLength(v.size())));
    return *this;
  }
  BasicStringT& operator=(const std::basic_string<C>& s) {
    return *this = std::basic_string_view<C>(s);
  }
  BasicStringT& operator=(const BasicStringT& o) {
    install(Scheme::share(&fData, o.text()));
    return *this;
  }
  BasicStringT& operator=(BasicStringT&& o) noexcept(Scheme::kStealOnMove) {
    if (this == &o) return *this;
    if constexpr (Scheme::kStealOnMove) {
      C* t = o.text();
      o.fData.set(nullptr);
      install(t);
    } else {
      install(Scheme::share(&fData, o.text()));
    }
    return *this;
  }

  unsigned length() const { return Scheme::length(text()); }
  unsigned capacity() const { return Scheme::capacity(text()); }
  bool isEmpty() const { return length() == 0; }
  const C* c_str() const { return text() ? text() : emptyText<C>(); }

  // A new block of its own with the rounded capacity of n (at least the
  // length); always reallocates.
  void reserve(unsigned n);
  BasicStringT& append(const C* data, unsigned n);
  // vsnprintf into a block of its own; `cap` is the least capacity wanted,
  // the block grows when the text needs more.
  BasicStringT& format(unsigned cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
  // min(count, length - pos) characters from pos; pos beyond the length
  // gives an empty string.
  BasicStringT substr(unsigned pos, unsigned count) const;

  int compare(const C* s) const { return compareCountedText(c_str(), length(), s); }
  // Bytes as unsigned (memcmp), then the length difference.
  int compare(const BasicStringT& o) const;

  friend bool operator==(const BasicStringT& a, const BasicStringT& b) { return a.compare(b) == 0; }
  friend bool operator==(const BasicStringT& a, const C* b) { return a.compare(b) == 0; }
  friend bool operator<(const BasicStringT& a, const BasicStringT& b) { return a.compare(b) < 0; }

  friend BasicStringT operator+(const BasicStringT& a, const BasicStringT& b) {
    BasicStringT r(a);
    if (b.text()) r.append(b.text(), b.length());
    return r;
  }
  friend BasicStringT operator+(const BasicStringT& a, const C* b) {
    BasicStringT r(a);
    if (b) r.append(b, checkedLength(detail::textLength(b)));
    return r;
  }
  friend BasicStringT operator+(const C* a, const BasicStringT& b) {
    BasicStringT r(a);
    if (b.text()) r.append(b.text(), b.length());
    return r;
  }

private:
  C* text() const { return fData.get(); }
  C* fromBuffer(const C* buf, std::uint32_t n) const {
    return Scheme::newBlock(&fData, roundCapacity(n), buf, n);
  }
  static std::uint32_t checkedLength(std::size_t n) {
    if (n > 0xFFFFFFF0u) detail::throwOutOfMemory();
    return static_cast<std::uint32_t>(n);
  }
  // Holds `t` from now on and drops the old block.
  void install(C* t) {
    C* old = text();
    fData.set(t);
    Scheme::release(old);
  }
  // Copy on write: a null string or a shared block gets a block of its own
  // with capacity = length exactly.
  void makeOwn() {
    C* t = text();
    if (t && !Scheme::isShared(t)) return;
    const std::uint32_t n = Scheme::length(t);
    install(Scheme::newBlock(&fData, n, t ? t : emptyText<C>(), n));
  }

  typename Scheme::DataPtr fData;
};

template <class C, class Scheme>
void BasicStringT<C, Scheme>::reserve(unsigned n) {
  const std::uint32_t len = length();
  if (n < len) n = len;
  install(Scheme::newBlock(&fData, roundCapacity(n), c_str(), len));
}

template <class C, class Scheme>
BasicStringT<C, Scheme>& BasicStringT<C, Scheme>::append(const C* data, unsigned n) {
  const std::uint32_t len = length();
  if (n > 0xFFFFFFF0u - len) detail::throwOutOfMemory();
  if (n && text() && detail::pointsInto(data, text(), text() + capacity() + 1)) {
    // The block may be replaced below; append a copy of our own text.
    const std::basic_string<C> copy(data, n);
    return append(copy.data(), n);
  }
  makeOwn();
  if (capacity() < len + n) reserve(len + n);
  C* t = text();
  if (n) std::memmove(t + len, data, n * sizeof(C));
  Scheme::setLength(t, len + n);
  t[len + n] = C();
  return *this;
}

template <class C, class Scheme>
BasicStringT<C, Scheme>& BasicStringT<C, Scheme>::format(unsigned cap, const char* fmt, ...) {
  static_assert(std::is_same_v<C, char>, "format is for char strings");
  va_list args;
  va_start(args, fmt);
  va_list measure;
  va_copy(measure, args);
  const int needed = detail::vformat(nullptr, 0, fmt, measure);
  va_end(measure);
  if (needed < 0) {  // encoding error: nothing sensible to keep
    va_end(args);
    install(nullptr);
    return *this;
  }
  makeOwn();
  std::uint32_t want = cap > std::uint32_t(needed) ? cap : std::uint32_t(needed);
  if (capacity() < want) reserve(want);
  C* t = text();
  detail::vformat(t, std::size_t(capacity()) + 1, fmt, args);
  va_end(args);
  Scheme::setLength(t, std::uint32_t(needed));
  return *this;
}

template <class C, class Scheme>
BasicStringT<C, Scheme> BasicStringT<C, Scheme>::substr(unsigned pos, unsigned count) const {
  if (!text()) return BasicStringT();
  const std::uint32_t len = length();
  if (pos > len) pos = len;
  const std::uint32_t n = count < len - pos ? count : len - pos;
  BasicStringT r;
  r.fData.set(r.fromBuffer(text() + pos, n));
  return r;
}

template <class C, class Scheme>
int BasicStringT<C, Scheme>::compare(const BasicStringT& o) const {
  if (text() == o.text()) return 0;
  const std::uint32_t a = length(), b = o.length();
  const std::uint32_t n = a < b ? a : b;
  if (n) {
    const int d = std::memcmp(c_str(), o.c_str(), n * sizeof(C));
    if (d) return d;
  }
  return static_cast<int>(a - b);
}

template <class C, class Scheme>
std::basic_string<C> toStdString(const BasicStringT<C, Scheme>& s) {
  return std::basic_string<C>(s.c_str(), s.length());
}

// The string of the whole system.
using String = BasicStringT<char, RefCntStrScheme<char, Allocator::StandardAllocator<char>>>;

extern template class BasicStringT<char, RefCntStrScheme<char, Allocator::StandardAllocator<char>>>;

}  // namespace Vexil::String

namespace Vexil {
template <class C, class Scheme>
struct is_bitwise_movable<String::BasicStringT<C, Scheme>> : std::true_type {};
}  // namespace Vexil
