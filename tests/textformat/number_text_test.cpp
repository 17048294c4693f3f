// SPDX-License-Identifier: Apache-2.0
// Reading numbers in placeholder indexes and styles, and trimming blanks.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "textformat/NumberText.h"

namespace {

using TextFormat::parse_number_text;

// An empty expected value means the text is refused, which is different from a text that reads as
// 0.
struct NumberCase {
  int line;
  std::u16string text;
  unsigned radix;
  std::optional<std::uint64_t> expected;
};

// With radix 10, either a 0x prefix, in either case and after extra zeros, or an h suffix switches
// to hexadecimal. The suffix counts even when all digits are decimal, so 12H is 18.
TEST(ParseNumberText, ReadsDecimalHexSuffixAndPrefixForms) {
  const NumberCase cases[] = {
      {__LINE__, u"0", 10, 0},
      {__LINE__, u"404", 10, 404},
      {__LINE__, u"  7  ", 10, 7},
      {__LINE__, u"0x1F", 10, 31},
      {__LINE__, u"00x1F", 10, 31},
      {__LINE__, u"0X1f", 10, 31},
      {__LINE__, u"1Fh", 10, 31},
      {__LINE__, u"12H ", 10, 18},
      {__LINE__, u"0x0", 10, 0},
      {__LINE__, u"0h", 10, 0},
      {__LINE__, u"18446744073709551615", 10, UINT64_MAX},
      {__LINE__, u"0xFFFFFFFFFFFFFFFF", 10, UINT64_MAX},
      // Another radix reads plain digits only.
      {__LINE__, u"ff", 16, 255},
      {__LINE__, u"z", 36, 35},
  };
  for (const NumberCase& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(parse_number_text(row.text, row.radix), row.expected);
  }
}

// Overflow is refused, not wrapped: 18446744073709551616 is one past the largest 64-bit value and
// would otherwise read as 0. Prefix and suffix cannot be combined, only zeros may stand before the
// x, and hex digits without either marker are refused. Signs, inner blanks and tabs are refused as
// well.
TEST(ParseNumberText, RefusesMalformedAndOverflowingText) {
  const NumberCase cases[] = {
      {__LINE__, u"", 10, std::nullopt},
      {__LINE__, u"   ", 10, std::nullopt},
      {__LINE__, u"x", 10, std::nullopt},
      {__LINE__, u"-1", 10, std::nullopt},
      {__LINE__, u"1 2", 10, std::nullopt},
      {__LINE__, u"1F", 10, std::nullopt},
      {__LINE__, u"\t1", 10, std::nullopt},
      {__LINE__, u"0x", 10, std::nullopt},
      {__LINE__, u"x1", 10, std::nullopt},
      {__LINE__, u"10x1", 10, std::nullopt},
      {__LINE__, u"0x0x1", 10, std::nullopt},
      {__LINE__, u"0x1Fh", 10, std::nullopt},
      {__LINE__, u"1h2", 10, std::nullopt},
      {__LINE__, u"h", 10, std::nullopt},
      {__LINE__, u"18446744073709551616", 10, std::nullopt},
      {__LINE__, u"0x10000000000000000", 10, std::nullopt},
      // The suffix and prefix forms belong to decimal callers only.
      {__LINE__, u"1Fh", 16, std::nullopt},
      {__LINE__, u"0x1F", 16, std::nullopt},
  };
  for (const NumberCase& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(parse_number_text(row.text, row.radix), row.expected);
  }
}

// Trimming stops at the first character that is not a space, so a tab also protects what lies
// behind it: "  x\t " keeps its tab and loses only the outer spaces.
TEST(TrimBlanks, RemovesOnlyLeadingAndTrailingSpaces) {
  const struct {
    int line;
    std::u16string text;
    std::u16string expected;
  } cases[] = {
      {__LINE__, u"", u""},
      {__LINE__, u"   ", u""},
      {__LINE__, u" number ", u"number"},
      {__LINE__, u"a b", u"a b"},
      {__LINE__, u"\tnumber\t", u"\tnumber\t"},
      {__LINE__, u"  x\t ", u"x\t"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    // Trimming edits the string in place, so it works on a copy of the constant row.
    std::u16string text = row.text;
    TextFormat::trim_blanks(text);
    EXPECT_EQ(text, row.expected);
  }
}

}  // namespace
