// SPDX-License-Identifier: MIT
// The hidden name of a new file until it takes the place of its .STK: the
// prefix, eight hexadecimal digits, a dash and the .STK's own name, or "#"
// and a hash of that name where it would make too long a name. A later run
// tells from it which .STK a leftover was made for.
#ifndef BAC2STK_FILES_HIDDEN_NAME_H_
#define BAC2STK_FILES_HIDDEN_NAME_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "util/ascii.h"

namespace files {

inline constexpr std::string_view kHiddenPrefix = ".bac2stk-";
// The longest name, in the system's units (bytes, or UTF-16 on Windows).
inline constexpr size_t kMaxNameUnits = 255;
// Where the stem starts: after the prefix, eight digits and the dash.
inline constexpr size_t kHiddenStemStart = kHiddenPrefix.size() + 9;

// Whether the file system tells names apart by letter case; where it does
// not, a hidden name matches and hashes ignoring ASCII case as well.
enum class NameCase { kExact, kIgnored };

namespace hidden_name_internal {

template <typename Char>
std::basic_string<Char> Stem(std::basic_string_view<Char> leaf,
                             NameCase name_case) {
  if (kHiddenStemStart + leaf.size() <= kMaxNameUnits) {
    return std::basic_string<Char>(leaf);
  }
  using Unit = std::make_unsigned_t<Char>;
  uint64_t hash = 14695981039346656037u;  // FNV-1a
  for (Char c : leaf) {
    if (name_case == NameCase::kIgnored) c = util::AsciiUpper(c);
    hash = (hash ^ static_cast<Unit>(c)) * 1099511628211u;
  }
  std::basic_string<Char> stem(1, Char('#'));
  for (int shift = 60; shift >= 0; shift -= 4) {
    stem += static_cast<Char>("0123456789abcdef"[(hash >> shift) & 0xF]);
  }
  return stem;
}

template <typename Char>
constexpr bool IsHexDigit(Char c) {
  return (c >= Char('0') && c <= Char('9')) ||
         (c >= Char('a') && c <= Char('f')) ||
         (c >= Char('A') && c <= Char('F'));
}

}  // namespace hidden_name_internal

// The hidden name of a new file made for the entry `leaf`.
template <typename Char>
std::basic_string<Char> HiddenName(uint32_t salt,
                                   std::basic_string_view<Char> leaf,
                                   NameCase name_case) {
  std::basic_string<Char> name(kHiddenPrefix.begin(), kHiddenPrefix.end());
  for (int shift = 28; shift >= 0; shift -= 4) {
    name += static_cast<Char>("0123456789abcdef"[(salt >> shift) & 0xF]);
  }
  name += Char('-');
  return name + hidden_name_internal::Stem(leaf, name_case);
}

// Returns whether `entry` is a hidden name this program gives a new file for
// `leaf`.
template <typename Char>
bool IsHiddenNameFor(std::basic_string_view<Char> entry,
                     std::basic_string_view<Char> leaf, NameCase name_case) {
  if (entry.size() <= kHiddenStemStart ||
      entry[kHiddenStemStart - 1] != Char('-')) {
    return false;
  }
  for (size_t i = 0; i < kHiddenPrefix.size(); ++i) {
    if (entry[i] != static_cast<Char>(kHiddenPrefix[i])) return false;
  }
  for (size_t i = kHiddenPrefix.size(); i + 1 < kHiddenStemStart; ++i) {
    if (!hidden_name_internal::IsHexDigit(entry[i])) return false;
  }
  const std::basic_string<Char> stem =
      hidden_name_internal::Stem(leaf, name_case);
  const std::basic_string_view<Char> rest = entry.substr(kHiddenStemStart);
  return name_case == NameCase::kIgnored
             ? util::EqualsIgnoringAsciiCase<Char>(rest, stem)
             : rest == stem;
}

}  // namespace files

#endif  // BAC2STK_FILES_HIDDEN_NAME_H_
