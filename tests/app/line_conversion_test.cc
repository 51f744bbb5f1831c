// SPDX-License-Identifier: MIT
#include "app/line_conversion.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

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

// The fast path for whole lines, from a buffer with the readable room the
// reader leaves after each line.
std::string ConvertWhole(const std::string& line) {
  std::string bac = line;
  bac.append(util::kBlockSize, '\x7F');
  const std::string_view whole(bac.data(), line.size());
  char out[kMaxStkLine + kWholeLineOverwrite];
  return std::string(out, ConvertWholeLines(&whole, 1, out));
}

TEST(ConvertLineTest, FastPathGivesWhatTheStepsGive) {
  for (const LineCase& c : kLineCases) {
    EXPECT_EQ(ConvertWhole(c.bac), c.stk ? std::string(c.stk) + "\r\n" : "")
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
    ASSERT_EQ(ConvertWhole(line), expected) << line;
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
