// is_bitwise_movable<T>: true when an object of T stays valid after its bytes
// are copied to another address and the old bytes are dropped without running
// the destructor. The library's containers move their elements that way
// (realloc, memmove), so they accept only such element types.
//
// True for trivially copyable types (numbers, plain structs, pointers). Types
// that hold no pointer into themselves but have their own copy or destructor
// (the library string, the vectors) say so by specialising the trait next to
// their definition. std::string (small-string buffer inside the object),
// std::function and most standard containers must never be specialised.
#pragma once

#include <type_traits>

namespace Vexil {

template <class T>
struct is_bitwise_movable : std::bool_constant<std::is_trivially_copyable_v<T>> {};

template <class T>
struct is_bitwise_movable<T*> : std::true_type {};

template <class T>
inline constexpr bool is_bitwise_movable_v = is_bitwise_movable<std::remove_cv_t<T>>::value;

}  // namespace Vexil
