// SPDX-License-Identifier: MIT
#include "app/line_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace app {
namespace {

struct LineCase {
  std::string bac;
  const char* stk;  // nullptr: nothing is written
};

const LineCase kLineCases[] = {
    {R"("01/02/95",1234,12.500,12.000,0.000,5600)",
     R"("1995-01-02",12.5,12,0,5600)"},
    {R"("01/02/90",1,2.5,3.5,4.5,5)", R"("2090-01-02",2.5,3.5,4.5,5)"},
    {R"("01/02/91",1,2.5,3.5,4.5,5)", R"("1991-01-02",2.5,3.5,4.5,5)"},
    {R"("01/02/00",1,2.5,3.5,4.5,5)", R"("2000-01-02",2.5,3.5,4.5,5)"},
    {R"("12/31/99",x,100.00,10.50,0.000,1500,7,8)",
     R"("1999-12-31",100,10.5,0,1500)"},
    {R"("01/02/95",1,2.,.5,.,5)", R"("1995-01-02",2,.5,,5)"},
    {R"("01/02/95",1,2.5)", R"("1995-01-02",2.5)"},
    {R"("01/02/95")", R"("1995-01-02")"},
    {R"("01/02/95",1,12.345670001,2.0,3.0,4)",
     R"("1995-01-02",12.34567,2,3,4)"},
    {R"("01/02/95","a,b",2.5,3.5,4.5,5)", R"("1995-01-02",b",2.5,3.5,4.5)"},
    {R"("1/5/95",12.5,1.5,2.5,3.5,4)", R"("20,1-1/-/9",1.5,2.5,3.5,4)"},
    {R"( "01/02/95",1,2.5,3.5,4.5,5)", R"("1995- "-1/",2.5,3.5,4.5,5)"},
    {R"("9")", R"("209-9-")"},
    // Fields without a point keep their zeros.
    {R"("01/02/95",1,100,0,10,500)", R"("1995-01-02",100,0,10,500)"},
    // Nothing is cut at 80 characters.
    {"\"01/02/95\"," + std::string(60, 'x') + ",1.50,2.50,3.50,4",
     R"("1995-01-02",1.5,2.5,3.5,4)"},
    {"  ", R"("20  -  -")"},
    {" ", nullptr},
    {"", nullptr},
    {"\t\"01/02/95\",1,2.5", nullptr},
    {"\x01x", nullptr},
    {"\xB3\xC4", "\"19\xB3\xC4-\xB3\xC4-\""},  // bytes above "90" give 19
};

TEST(ConvertLineTest, Table) {
  for (const LineCase& c : kLineCases) {
    StkLine out;
    const bool written = ConvertLine(c.bac, &out);
    if (c.stk == nullptr) {
      EXPECT_FALSE(written) << c.bac;
    } else {
      ASSERT_TRUE(written) << c.bac;
      EXPECT_EQ(out.View(), c.stk) << c.bac;
    }
  }
}

TEST(ConvertLineTest, PiecesOfAnySizeGiveTheSameLine) {
  for (const LineCase& c : kLineCases) {
    StkLine whole;
    const bool written = ConvertLine(c.bac, &whole);
    for (size_t size = 1; size <= 12; ++size) {
      LineConverter converter;
      converter.Begin();
      for (size_t at = 0; at < c.bac.size(); at += size) {
        // Each piece on its own, with the readable room a piece has after it.
        std::string piece = c.bac.substr(at, size);
        piece.append(util::kSlack, '\0');
        converter.Feed(
            std::string_view(piece).substr(0, piece.size() - util::kSlack));
      }
      ASSERT_EQ(converter.ShouldWrite(), written) << c.bac << " by " << size;
      if (written) {
        EXPECT_EQ(converter.Output().View(), whole.View());
      }
    }
  }
}

// Every width of block this processor has; the narrowest, whole words, is
// on every one (the tests also run on an emulated processor without AVX2).
std::vector<util::BlockWidth> Widths() {
  std::vector<util::BlockWidth> widths;
  for (util::BlockWidth w : {util::BlockWidth::kWords, util::BlockWidth::kSse2,
                             util::BlockWidth::kAvx2}) {
    if (util::CpuHas(w)) widths.push_back(w);
  }
  return widths;
}

// The fast path over `bac` as the last of the data, from a buffer with the
// readable room the reader leaves after its data (filled with something
// that is not a stop).
std::string ConvertAll(util::BlockWidth width, const std::string& bac,
                       bool* data_ended = nullptr) {
  std::string in = bac;
  in.append(util::kBlockSize, '\x7F');
  const char* const end = in.data() + bac.size();
  std::string out(bac.size() * 27 + kMaxStkLine + kWholeLineOverwrite, '\0');
  char* const limit = out.data() + bac.size() * 27;
  const ChunkResult done =
      ConvertChunkWith(width, in.data(), end, true, out.data(), limit);
  EXPECT_TRUE(done.data_ended || done.in == end);
  if (data_ended != nullptr) *data_ended = done.data_ended;
  return std::string(out.data(), done.out);
}

TEST(ConvertLineTest, FastPathGivesWhatTheStepsGive) {
  for (const util::BlockWidth width : Widths()) {
    for (const LineCase& c : kLineCases) {
      EXPECT_EQ(ConvertAll(width, c.bac),
                c.stk ? std::string(c.stk) + "\r\n" : "")
          << c.bac;
    }
    // Lines made of the characters that matter, against the named steps.
    std::mt19937 rng(11);
    const char kAlphabet[] = "\",,,..000/9 1a\t";
    for (int round = 0; round < 50000; ++round) {
      std::string line;
      // Mostly within one block, some over several.
      const size_t length = rng() % (round % 8 == 0 ? 300 : util::kBlockSize);
      if (rng() % 2 == 0) line = "\"01/02/95\"";
      while (line.size() < length)
        line += kAlphabet[rng() % (sizeof kAlphabet - 1)];
      line.resize(length);
      StkLine out;
      const std::string expected =
          ConvertLine(line, &out) ? std::string(out.View()) + "\r\n" : "";
      ASSERT_EQ(ConvertAll(width, line), expected) << line;
    }
  }
}

// What the rules give for a whole .BAC text, read plainly: the data up to
// the first Ctrl-Z, split at CR, LF and CR LF, each line by the named steps.
std::string PlainConversion(const std::string& bac) {
  std::string expected;
  const std::string data = bac.substr(0, bac.find('\x1A'));
  for (size_t at = 0; at < data.size();) {
    size_t end = data.find_first_of("\r\n", at);
    if (end == std::string::npos) end = data.size();
    StkLine out;
    if (ConvertLine(data.substr(at, end - at), &out)) {
      expected += std::string(out.View()) + "\r\n";
    }
    at = end + 1;
    if (end < data.size() && data[end] == '\r' && at < data.size() &&
        data[at] == '\n') {
      ++at;
    }
  }
  return expected;
}

// The line loop over many lines, every kind of line end and control
// character among them, against the lines split plainly and converted by
// the named steps; then the same bytes in chunks cut anywhere, each
// continued where the one before stopped.
TEST(ConvertLineTest, LineLoopSplitsAsTheRulesSay) {
  std::mt19937 rng(5);
  static const char kChars[] = "\",,..0/9 1a\t\r\n\r\n\r\n\0\x1B\x19\x1F\x7F";
  const std::string kAlphabet(kChars, sizeof kChars - 1);
  for (int round = 0; round < 3000; ++round) {
    std::string bac;
    const size_t length = rng() % 600;
    while (bac.size() < length) {
      bac += rng() % 3 == 0 ? kAlphabet[rng() % kAlphabet.size()]
                            : "\"01/02/95\",1,2.50,3.0,4,5"[rng() % 26];
    }
    if (round % 5 == 0) bac.insert(rng() % (bac.size() + 1), "\x1A");
    const std::string expected = PlainConversion(bac);
    const bool ends = bac.find('\x1A') != std::string::npos;
    for (const util::BlockWidth width : Widths()) {
      bool ended = false;
      ASSERT_EQ(ConvertAll(width, bac, &ended), expected)
          << testing::PrintToString(bac);
      EXPECT_EQ(ended, ends);
      // In chunks: each call ends anywhere, and the next starts where the
      // one before left its lines.
      std::string in = bac;
      in.append(util::kBlockSize, '\x7F');
      std::string out(bac.size() * 27 + 256, '\0');
      char* o = out.data();
      const char* p = in.data();
      const char* const all = in.data() + bac.size();
      for (size_t reach = 80;;) {
        const char* const end = std::min(all, p + rng() % reach);
        const ChunkResult done = ConvertChunkWith(
            width, p, end, end == all, o, out.data() + out.size() - 256);
        o = done.out;
        if (done.data_ended || (end == all && done.in == all)) break;
        // A line longer than the reach is given more.
        reach = done.in == p ? reach * 2 : 80;
        p = done.in;
      }
      ASSERT_EQ(std::string(out.data(), o), expected)
          << testing::PrintToString(bac);
    }
  }
}

// Where the fast path takes a line's masks from two blocks: each line at
// every offset from a block's start, with collectors of 9, 10 and 11
// characters, points and zeros on both sides of the collector's limit, and
// NUL, Ctrl-Z and other control characters inside the block.
TEST(ConvertLineTest, FastPathGivesTheRulesAtEveryOffset) {
  const std::string kLines[] = {
      R"("01/02/95",1,12345678.9,1234567.00,123456789,5)",
      R"("01/02/95",1,123456789.,12345678.0,.000000000,1234567890)",
      R"("01/02/95",1,1.00000000,100000000.,0.0000000005,99)",
      R"("01/02/95",,,,,,)",
      R"("01/02/95",1,2.50,3.0,4,5,6,7,8.0,9.0)",
      std::string("\"01/02/95\",1,2.\0"
                  "0,3.0\0,4\0",
                  25),
      "\"01/02/95\",1,2.5\x01,\x1F.0,\x7F"
      "0,5",
      R"("1/2/95",1,2.5,3.5,4.5)",
      R"("01/02/95",1,2.5,3.5,4.5,5,)" + std::string(40, 'x'),
  };
  for (const util::BlockWidth width : Widths()) {
    for (int offset = 0; offset < 2 * util::kBlockSize; ++offset) {
      // A first line of `offset` characters with its line end puts the
      // next ones anywhere in a block.
      std::string bac(static_cast<size_t>(offset), '7');
      for (int i = 0; i < offset; i += 13) bac[i] = ',';
      bac += "\r\n";
      for (const std::string& line : kLines) {
        bac += line + (offset % 3 == 0   ? "\n"
                       : offset % 3 == 1 ? "\r"
                                         : "\r\n");
      }
      ASSERT_EQ(ConvertAll(width, bac), PlainConversion(bac))
          << offset << " " << testing::PrintToString(bac);
      // The data ends at a Ctrl-Z anywhere inside a line or at its end.
      const std::string ended =
          bac.substr(0, bac.size() / 2 + offset % 17) + '\x1A' + bac;
      bool data_ended = false;
      ASSERT_EQ(ConvertAll(width, ended, &data_ended), PlainConversion(ended))
          << offset;
      EXPECT_TRUE(data_ended);
    }
  }
}

// A full output stops the loop before a line, and it goes on from there.
TEST(ConvertLineTest, LineLoopStopsWhereTheOutputIsFull) {
  std::string bac;
  for (int i = 0; i < 100; ++i) bac += "\"01/02/95\",1,2.5,3.5,4.5,5\r\n";
  const std::string expected = ConvertAll(util::BlockWidth::kWords, bac);
  for (const util::BlockWidth width : Widths()) {
    std::string in = bac + std::string(util::kBlockSize, '\0');
    std::string out(expected.size() + 256, '\0');
    const char* p = in.data();
    char* o = out.data();
    int calls = 0;
    while (p < in.data() + bac.size()) {
      const ChunkResult done =
          ConvertChunkWith(width, p, in.data() + bac.size(), true, o, o + 100);
      EXPECT_LE(done.out - o, 100 + kMaxStkLine);
      p = done.in;
      o = done.out;
      ++calls;
    }
    EXPECT_EQ(std::string(out.data(), o), expected);
    EXPECT_GT(calls, 10);
  }
}

TEST(ConvertLineTest, FieldsAfterTheSixthCommaNeverCount) {
  // A 16-bit comma counter would wrap here and start collecting again.
  std::string line = R"("01/02/95",1,2.5,3.5,4.5,5)";
  line += std::string(65536 - 5, ',') + "9.9,8.8,7.7,6";
  StkLine out;
  ASSERT_TRUE(ConvertLine(line, &out));
  EXPECT_EQ(out.View(), R"("1995-01-02",2.5,3.5,4.5,5)");
}

TEST(ConvertDateTest, CenturyWindow) {
  struct Case {
    const char* line;
    const char* date;
  } cases[] = {
      {R"("01/02/90")", R"("2090-01-02")"},
      {R"("01/02/91")", R"("1991-01-02")"},
      {R"("01/02/00")", R"("2000-01-02")"},
      {R"("01/02/99")", R"("1999-01-02")"},
      {R"("01/02/9A")", R"("199A-01-02")"},
      {R"("01/02/9")", R"("20/9-01-02")"},
      {R"("")", R"("20--")"},
      {"01/02/95", R"("1995-01-02")"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConvertDate(c.line).View(), c.date) << c.line;
}

TEST(SplitFieldsTest, CollectorsHoldTheOpeningCommaAndNineCharacters) {
  const Fields f = SplitFields(R"("01/02/95",f2,123456789012,b,,d,e,f)");
  EXPECT_EQ(f.collector[0].View(), ",123456789");
  EXPECT_EQ(f.collector[1].View(), ",b");
  EXPECT_EQ(f.collector[2].View(), ",");
  EXPECT_EQ(f.collector[3].View(), ",d");
  const Fields none = SplitFields(R"("01/02/95",1)");
  for (const FieldText& c : none.collector) EXPECT_TRUE(c.Empty());
}

TEST(TrimNumberTest, Table) {
  struct Case {
    const char* field;
    const char* trimmed;
  } cases[] = {
      {",12.500", ",12.5"}, {",12.000", ",12"}, {",100.00", ",100"},
      {",0.000", ",0"},     {",.", ","},        {",5", ",5"},
      {",b\"", ",b\""},     {"", ""},           {",100", ",100"},
      {",0", ",0"},         {",1.2.0", ",1.2"}, {",000.", ",000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TrimNumber(c.field).View(), c.trimmed) << c.field;
}

}  // namespace
}  // namespace app
