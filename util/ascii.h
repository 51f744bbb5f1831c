// SPDX-License-Identifier: MIT
// ASCII letter case, for names and keywords compared the way the program's
// systems compare them: only A to Z have another case. Works on char and on
// the UTF-16 units of wchar_t and char16_t alike.
#ifndef BAC2STK_UTIL_ASCII_H_
#define BAC2STK_UTIL_ASCII_H_

#include <string_view>

namespace util {

template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - 'a' + 'A')
                                          : c;
}

template <typename Char>
constexpr bool EqualsIgnoringAsciiCase(std::basic_string_view<Char> a,
                                       std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

inline constexpr bool EqualsIgnoringAsciiCase(std::string_view a,
                                              std::string_view b) {
  return EqualsIgnoringAsciiCase<char>(a, b);
}

}  // namespace util

#endif  // BAC2STK_UTIL_ASCII_H_
