// SPDX-License-Identifier: MIT
#include "files/text_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "format/line_format.h"
#include "tests/support/test_support.h"

namespace files {
namespace {

using testing_support::ListDir;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Up to `max` whole lines taken straight from the buffer, as a caller of
// Buffered() takes them: each ended by a stop in the buffer, but a CR at its
// end; a Ctrl-Z ends the data.
bool TakeWholeLines(TextReader& reader, size_t max,
                    std::vector<std::string>* lines) {
  const std::string_view in = reader.Buffered();
  size_t at = 0;
  for (size_t n = 0; n < max; ++n) {
    size_t stop = at;
    while (stop < in.size() && !format::IsLineStop(in[stop])) ++stop;
    if (stop == in.size()) break;
    if (in[stop] == format::kDataEnd) {
      lines->push_back(std::string(in.substr(at, stop - at)) + "|");
      reader.EndData();
      return true;
    }
    if (in[stop] == '\r' && stop + 1 == in.size()) break;
    lines->emplace_back(in.substr(at, stop - at));
    at = stop + 1 + (in[stop] == '\r' && in[stop + 1] == '\n');
  }
  reader.Consume(in.data() + at);
  return false;
}

// Each line as read, with "|" after the one that ended the data; with
// `whole`, every line that can be is taken whole, `whole` at a time.
std::vector<std::string> ReadAllLines(const std::string& path,
                                      size_t buffer_size, size_t whole = 0) {
  TextReader reader(buffer_size);
  reader.Bind(path);
  EXPECT_TRUE(reader.Open().ok());
  std::vector<std::string> lines;
  for (bool ended = false; !ended;) {
    if (whole != 0 && TakeWholeLines(reader, whole, &lines)) break;
    std::string line;
    LinePiece piece;
    do {
      EXPECT_TRUE(reader.ReadLinePiece(&piece).ok());
      line += piece.text;
    } while (!piece.line_complete);
    ended = piece.end_of_data;
    lines.push_back(ended ? line + "|" : line);
  }
  // Past the end every read is an empty, complete line.
  LinePiece piece;
  EXPECT_TRUE(reader.ReadLinePiece(&piece).ok());
  EXPECT_TRUE(piece.text.empty() && piece.line_complete && piece.end_of_data);
  EXPECT_TRUE(reader.Close().ok());
  return lines;
}

TEST(TextReaderTest, LineEndsAndTheEndOfData) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {"|"}},
      {"a\r\nb\r\n", {"a", "b", "|"}},
      {"a\nb\n", {"a", "b", "|"}},
      {"a\rb\r", {"a", "b", "|"}},
      {"a\n\rb", {"a", "", "b|"}},
      {"a\r\n\r\nb", {"a", "", "b|"}},
      {"a\r\r\nb", {"a", "", "b|"}},
      {"last", {"last|"}},
      {"a\r\nb\x1A"
       "c\r\nd",
       {"a", "b|"}},
      {"\x1A"
       "a",
       {"|"}},
      {"a\r\x1A", {"a", "|"}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3), "|"}},
      // Control characters that stop nothing, NUL among them.
      {std::string("\0\x01\x0B\x0C\x1B\x1F\x7F\r\0\0", 10),
       {std::string("\0\x01\x0B\x0C\x1B\x1F\x7F", 7), std::string("\0\0|", 3)}},
      {std::string(300, 'z') + "\r\n", {std::string(300, 'z'), "|"}},
      {"a\tb\r\n\x01\n" + std::string(63, 'y') + "\r" + std::string(64, 'x') +
           "\rc\x1A",
       {"a\tb", "\x01", std::string(63, 'y'), std::string(64, 'x'), "c|"}},
  };
  // Lines of every length, whose ends fall at every place of the buffer's
  // 64-character blocks.
  Case every_length;
  for (size_t i = 0; i < 400; ++i) {
    const std::string line(i % 67, static_cast<char>('a' + i % 26));
    every_length.bytes += line + (i % 4 == 0 ? "\r" : "\r\n");
    every_length.lines.push_back(line);
  }
  every_length.lines.push_back("|");
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back(every_length);
  TempDir dir;
  const std::string path = dir / "in.bac";
  for (const Case& c : all) {
    WriteFile(path, c.bytes);
    for (size_t size : {1, 2, 3, 7, 64, 131072}) {
      for (size_t whole : {0, 1, 8}) {
        EXPECT_EQ(ReadAllLines(path, size, whole), c.lines)
            << testing::PrintToString(c.bytes) << " in pieces of " << size
            << ", whole lines " << whole << " at a time";
      }
    }
  }
}

TEST(TextReaderTest, OpenFailures) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.bac");
  struct Case {
    std::string name;
    int status;
  } cases[] = {
      {dir / "missing.bac", 2},
      {dir / "nowhere/x.bac", 3},
      {dir / "folder.bac", 5},
  };
  for (const Case& c : cases) {
    TextReader reader;
    reader.Bind(c.name);
    EXPECT_EQ(reader.Open().value(), c.status) << c.name;
  }
}

}  // namespace
}  // namespace files
