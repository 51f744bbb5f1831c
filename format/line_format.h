// SPDX-License-Identifier: MIT
// The facts of the .BAC and .STK line formats, in one place: where a line
// ends and the data stops, which lines are written, the date and the fields.
// The reader, the converter, its fuzz target and the benchmark's awk program
// take them from here.
#ifndef BAC2STK_FORMAT_LINE_FORMAT_H_
#define BAC2STK_FORMAT_LINE_FORMAT_H_

#include <cstddef>

namespace format {

// CR, LF and CR LF each end a line (the LF of a CR LF belongs to its CR).
inline constexpr char kCr = '\r';
inline constexpr char kLf = '\n';
// The data ends at the first Ctrl-Z, or at the end of the file.
inline constexpr char kDataEnd = 0x1A;
// Every character that stops a line. The scanners build their filters from
// this list (format/line_scan.h), so a stop added here is seen by them all.
inline constexpr char kLineStops[] = {kCr, kLf, kDataEnd};
inline constexpr size_t kLineStopCount = sizeof kLineStops;

constexpr bool IsLineStop(char c) {
  for (char stop : kLineStops) {
    if (c == stop) return true;
  }
  return false;
}

// Returns whether a line of `length` characters starting with `first` is
// written: whether it compares greater than a single blank, its first
// character above the blank, or a blank with more after it. Empty lines and
// lines that start with a control character are skipped.
constexpr bool IsWrittenLine(unsigned char first, size_t length) {
  return length != 0 && (first > ' ' || (first == ' ' && length > 1));
}

// A .BAC line starts with "MM/DD/YY" in quotes: this many characters.
inline constexpr int kDateWidth = 10;
// Two-digit years that compare greater than this are 19YY, the rest 20YY
// (so 90 is 2090).
inline constexpr char kCenturyPivot[] = "90";
// Fields are counted from 1 at every comma; field 3 to field 6 are kept,
// each opened by comma 2 to comma 5.
inline constexpr int kFirstKeptField = 3;
inline constexpr int kLastKeptField = 6;
inline constexpr int kKeptFields = kLastKeptField - kFirstKeptField + 1;
// The first three kept fields lose their trailing zeros and points.
inline constexpr int kTrimmedFields = 3;
// A kept field with its comma holds at most this many characters.
inline constexpr int kFieldWidth = 10;
// A written date: a quote, YYYY-MM-DD and a quote.
inline constexpr int kStkDateWidth = 12;
// A written line without its line end.
inline constexpr int kStkLineWidth = kStkDateWidth + kKeptFields * kFieldWidth;
inline constexpr char kStkLineEnd[] = "\r\n";

}  // namespace format

#endif  // BAC2STK_FORMAT_LINE_FORMAT_H_
