/*
 * Trims a chosen character from a text or takes its last characters, editing by-value copies so
 * that the caller's text stays as it was.
 */
#include "util/text_ops.h"

namespace util {
namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void TrimLeading(char character, Text255& text) {
  int n = 0;
  while (n < text.Length() && text.At(n + 1) == (unsigned char)character) ++n;
  text.Delete(1, n);
}

void TrimTrailing(char character, Text255& text) {
  int keep = text.Length();
  while (keep > 0 && text.At(keep) == (unsigned char)character) --keep;
  // With nothing to trim, the start lies one past the end and Delete changes nothing.
  text.Delete(keep + 1, text.Length() - keep);
}

}  // namespace

Text255 TrimChar(char mode, char character, Text255 text) {
  switch (UpperAscii(mode)) {
    case 'L':
      TrimLeading(character, text);
      break;
    case 'R':
      TrimTrailing(character, text);
      break;
    case 'B':
      TrimLeading(character, text);
      TrimTrailing(character, text);
      break;
    case 'A': {
      Text255 kept;
      for (char c : text.View()) {
        if (c != character) kept.Append(c);
      }
      return kept;
    }
    default:
      break;
  }
  return text;
}

Text255 RightChars(uint8_t count, Text255 text) {
  if (count > text.Length()) return text;
  // For "abcde" and a count of 2 the start is 4, giving "de"; a count of 0 starts past the end and
  // gives the empty text.
  return text.Piece(text.Length() - count + 1, count);
}

}  // namespace util
