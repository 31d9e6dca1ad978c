/*
 * Holds the string templates' out-of-line parts: the shared empty text, the formatting and
 * out-of-memory helpers, and the char instantiation.
 */
#include "_string.h"

#include <cstdio>

namespace Vexil::String {

const char kEmptyCharText[1] = {};

namespace detail {

int vformat(char* buf, std::size_t size, const char* fmt, va_list args) {
  return std::vsnprintf(buf, size, fmt, args);
}

void throwOutOfMemory() { throw std::bad_alloc(); }

}  // namespace detail

template class BasicStringT<char, RefCntStrScheme<char, Allocator::StandardAllocator<char>>>;

}  // namespace Vexil::String
