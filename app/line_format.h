// SPDX-License-Identifier: MIT
// The facts of the .BAC and .STK line formats, in one place: the converter,
// its fuzz target and the benchmark's awk program take them from here.
#ifndef BAC2STK_APP_LINE_FORMAT_H_
#define BAC2STK_APP_LINE_FORMAT_H_

namespace app {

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

}  // namespace app

#endif  // BAC2STK_APP_LINE_FORMAT_H_
