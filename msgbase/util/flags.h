// Flag words: flag n is the bit whose mask is 2 << n (flag 0 is the value 2,
// flag 1 the value 4; the value 1 is never a flag). A flag number that does
// not fit the word tests false and changes nothing.
#pragma once

#include <type_traits>

namespace kite::msgbase {

template <typename T>
constexpr bool FlagFits(int n) {
  static_assert(std::is_integral_v<T>);
  return n >= 0 && n + 1 < static_cast<int>(sizeof(T) * 8);
}

template <typename T>
constexpr T FlagMask(int n) {
  return FlagFits<T>(n) ? static_cast<T>(static_cast<std::make_unsigned_t<T>>(2) << n) : T{0};
}

template <typename T>
constexpr bool TestFlag(T word, int n) {
  return (word & FlagMask<T>(n)) != 0;
}

template <typename T>
constexpr void SetFlag(T& word, int n) {
  word = static_cast<T>(word | FlagMask<T>(n));
}

template <typename T>
constexpr void ClearFlag(T& word, int n) {
  word = static_cast<T>(word & ~FlagMask<T>(n));
}

}  // namespace kite::msgbase
