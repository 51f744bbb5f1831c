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

// Byte-wise as unsigned values over the common length; then the shorter one
// is the smaller.
inline std::strong_ordering CompareBytes(std::string_view a,
                                         std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  const int c = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (c != 0)
    return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.size() <=> b.size();
}

template <int kCapacity>
class alignas(8) ShortText {
  static_assert(kCapacity >= 1 && kCapacity <= kMaxTextLength);

 public:
  constexpr ShortText() = default;
  ShortText(std::string_view text) {  // NOLINT: a store
    Store(text);
  }
  ShortText(const char* text) {  // NOLINT: a store
    Store(text);
  }
  // A small text is copied whole, its unused characters too: two moves.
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
    StoreText(other);
  }
  template <int kOther>
  ShortText& operator=(const ShortText<kOther>& other) {
    StoreText(other);
    return *this;
  }

  static constexpr int Capacity() { return kCapacity; }
  int Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  std::string_view View() const { return {data_, length_}; }
  // 1-based; the caller keeps the position within 1..Length().
  unsigned char At(int position) const {
    return static_cast<unsigned char>(data_[position - 1]);
  }

  // The piece at a 1-based start: a start below 1 counts as 1; a start past
  // the end or a count of 0 or less gives the empty text.
  ShortText Piece(int start, int count) const {
    if (start < 1) start = 1;
    if (start > length_ || count <= 0) return {};
    count = std::min(count, length_ - start + 1);
    return View().substr(static_cast<size_t>(start - 1),
                         static_cast<size_t>(count));
  }

  void Delete(int start, int count) {
    if (start < 1) start = 1;
    if (start > length_ || count <= 0) return;
    count = std::min(count, length_ - start + 1);
    const int after = length_ - (start - 1) - count;
    if (after > 0) {
      std::memmove(data_ + start - 1, data_ + start - 1 + count,
                   static_cast<size_t>(after));
    }
    length_ = static_cast<uint8_t>(length_ - count);
  }

  void Clear() { length_ = 0; }

  void Append(std::string_view text) { AppendBounded(text); }
  template <int kOther>
  void Append(const ShortText<kOther>& text) {
    constexpr int kBlock = ShortText<kOther>::kStorage;
    if (kBlock <= kSlack && length_ + kBlock <= kStorage) {
      // A fixed-size move of the whole block; what lies past the text is
      // never read.
      std::memcpy(data_ + length_, text.data_, kBlock);
      length_ =
          static_cast<uint8_t>(std::min(kCapacity, length_ + text.length_));
    } else {
      AppendBounded(text.View());
    }
  }
  void Append(char c) {
    if (length_ < kCapacity) data_[length_++] = c;
  }

 private:
  template <int>
  friend class ShortText;

  template <int kOther>
  void StoreText(const ShortText<kOther>& other) {
    if constexpr (ShortText<kOther>::kStorage <= kStorage) {
      std::memcpy(data_, other.data_, ShortText<kOther>::kStorage);
      length_ = static_cast<uint8_t>(std::min(kCapacity, int(other.length_)));
    } else {
      Store(other.View());
    }
  }

  void Store(std::string_view text) {
    const size_t n = std::min(text.size(), static_cast<size_t>(kCapacity));
    if (n != 0) std::memcpy(data_, text.data(), n);
    length_ = static_cast<uint8_t>(n);
  }
  void AppendBounded(std::string_view text) {
    const size_t room = static_cast<size_t>(kCapacity - length_);
    const size_t n = std::min(room, text.size());
    if (n != 0) std::memcpy(data_ + length_, text.data(), n);
    length_ = static_cast<uint8_t>(length_ + n);
  }

  // Whole words, and room past the capacity: copies then move whole words
  // that later reads can take straight from the stores.
  static constexpr int kSlack = 16;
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
