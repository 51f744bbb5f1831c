// SPDX-License-Identifier: MIT
// ShortText: a text of 8-bit characters with a fixed capacity of 1 to 255.
// Storing keeps the first characters up to the capacity and drops the rest;
// joining keeps at most 255 characters. Never allocates.
#ifndef BAC2STK_UTIL_SHORT_TEXT_H_
#define BAC2STK_UTIL_SHORT_TEXT_H_

#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace util {

inline constexpr int kMaxTextLength = 255;

// Compares `a` and `b` byte by byte as unsigned values over the common
// length; then the shorter one is the smaller.
inline std::strong_ordering CompareBytes(std::string_view a,
                                         std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0)
    return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

// Every text keeps kSlack characters of room past its capacity, so that a
// text of up to kSlack characters moves as one fixed-size block, with no call
// and no loop; what lies past the length is never read.
inline constexpr int kSlack = 16;

template <int kCapacity>
class alignas(8) ShortText {
  static_assert(kCapacity >= 1 && kCapacity <= kMaxTextLength);

 public:
  constexpr ShortText() = default;
  ShortText(std::string_view text) { Store(text); }  // NOLINT: a store
  ShortText(const char* text) { Store(text); }       // NOLINT: a store
  ShortText(const ShortText&) requires(kCapacity <= 64) = default;
  ShortText& operator=(const ShortText&) requires(kCapacity <= 64) = default;
  ShortText(const ShortText& other) requires(kCapacity > 64) {
    Store(other.View());
  }
  ShortText& operator=(const ShortText& other) requires(kCapacity > 64) {
    Store(other.View());
    return *this;
  }
  template <int kOther>
  ShortText(const ShortText<kOther>& other) {  // NOLINT: a store
    Append(other);
  }
  template <int kOther>
  ShortText& operator=(const ShortText<kOther>& other) {
    length_ = 0;
    Append(other);
    return *this;
  }

  static constexpr int Capacity() { return kCapacity; }
  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  std::string_view View() const { return {data_, length_}; }
  // Returns the character at a 1-based position.
  // REQUIRES: 1 <= position <= Length().
  unsigned char At(int position) const {
    return static_cast<unsigned char>(data_[position - 1]);
  }

  // Returns `count` characters from a 1-based start: a start below 1 counts
  // as 1; a start past the end or a count of 0 or less gives the empty text.
  ShortText Piece(int start, int count) const {
    if (start < 1) start = 1;
    if (start > length_ || count <= 0) return {};
    count = std::min(count, length_ - start + 1);
    return View().substr(static_cast<size_t>(start - 1),
                         static_cast<size_t>(count));
  }

  // Deletes the characters that Piece(start, count) returns.
  void Delete(int start, int count) {
    if (start < 1) start = 1;
    if (start > length_ || count <= 0) return;
    count = std::min(count, length_ - start + 1);
    const int after = length_ - (start - 1) - count;
    if (after > 0) {
      char* to = data_ + start - 1;
      if constexpr (kCapacity <= kSlack) {
        char block[kSlack];
        std::memcpy(block, to + count, kSlack);
        std::memcpy(to, block, kSlack);
      } else {
        std::memmove(to, to + count, static_cast<size_t>(after));
      }
    }
    length_ = static_cast<uint8_t>(length_ - count);
  }

  void Clear() { length_ = 0; }

  void Append(char c) {
    if (length_ < kCapacity) data_[length_++] = c;
  }
  void Append(std::string_view text) {
    const size_t n = std::min(Room(), text.size());
    if (n != 0) std::memcpy(data_ + length_, text.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }
  template <int kOther>
  void Append(const ShortText<kOther>& text) {
    if constexpr (kOther <= kSlack) {
      std::memcpy(data_ + length_, text.data_, kSlack);
      length_ = static_cast<uint8_t>(length_ + std::min(Room(), text.size()));
    } else {
      Append(text.View());
    }
  }
  // REQUIRES: `text` is followed by at least kSlack characters that may be
  // read.
  void AppendPadded(std::string_view text) {
    static_assert(kCapacity <= kSlack);
    std::memcpy(data_ + length_, text.data(), kSlack);
    length_ = static_cast<uint8_t>(length_ + std::min(Room(), text.size()));
  }

 private:
  template <int>
  friend class ShortText;

  size_t size() const { return length_; }
  size_t Room() const { return static_cast<size_t>(kCapacity - length_); }
  void Store(std::string_view text) {
    length_ = 0;
    Append(text);
  }

  // The length byte and the characters fill whole 8-byte words. A copy of
  // the text is then a few word moves, and a read of a word just written is
  // served straight from the store instead of waiting for it (a store of
  // odd size cannot be forwarded to a wider load).
  static constexpr int kStorage = (kCapacity + 1 + kSlack + 7) / 8 * 8 - 1;

  uint8_t length_ = 0;
  char data_[kStorage];
};

template <int kA, int kB>
bool operator==(const ShortText<kA>& a, const ShortText<kB>& b) {
  return a.View() == b.View();
}
template <int kA>
bool operator==(const ShortText<kA>& a, std::string_view b) {
  return a.View() == b;
}
template <int kA, int kB>
std::strong_ordering operator<=>(const ShortText<kA>& a,
                                 const ShortText<kB>& b) {
  return CompareBytes(a.View(), b.View());
}
template <int kA>
std::strong_ordering operator<=>(const ShortText<kA>& a, std::string_view b) {
  return CompareBytes(a.View(), b);
}

// Joins pieces (texts, string views or characters) into at most 255
// characters.
inline void AppendPiece(ShortText<kMaxTextLength>& to, std::string_view s) {
  to.Append(s);
}
inline void AppendPiece(ShortText<kMaxTextLength>& to, char c) { to.Append(c); }
template <int kCapacity>
void AppendPiece(ShortText<kMaxTextLength>& to, const ShortText<kCapacity>& s) {
  to.Append(s.View());
}
template <typename... Pieces>
ShortText<kMaxTextLength> Join(const Pieces&... pieces) {
  ShortText<kMaxTextLength> result;
  (AppendPiece(result, pieces), ...);
  return result;
}

using Text255 = ShortText<kMaxTextLength>;

}  // namespace util

#endif  // BAC2STK_UTIL_SHORT_TEXT_H_
