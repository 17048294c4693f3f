// SPDX-License-Identifier: Apache-2.0
// The choice and concord (plural form) sub-formats, through the engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/Error.h"
#include "messages/Catalog.h"
#include "textformat/MessageFormat.h"

namespace {

using TextFormat::MessageArgument;

// Formats one argument with each pattern and compares the whole output, so the choice and concord
// sub-formats are tested together with the parsing around them. Choice compares the argument
// itself with the limit of each clause. Concord first turns the argument into a form number by the
// catalog's plural rule and then looks for the clause with that number. The tests before
// ThreeFormRule need the shipped rule; that fixture swaps the rule in the shared catalog slots and
// puts it back.
std::u16string format_one(std::u16string_view pattern, const MessageArgument& argument) {
  return TextFormat::format_message(pattern, &argument, 1);
}

struct StyleCase {
  // Source line of the row, shown in the trace, because a failure is reported at the one
  // comparison that all rows share.
  int line;
  MessageArgument argument;
  std::u16string expected;
};

void expect_all(std::u16string_view pattern, const std::vector<StyleCase>& cases) {
  for (const StyleCase& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(format_one(pattern, row.argument), row.expected);
  }
}

TEST(ChoiceSubformat, PicksTheFirstApplyingClause) {
  // The value stands to the right of the operator in meaning: "1<many" applies when 1 is less than
  // the value. So 7 gives "many", while -3 and 0.5 meet no clause and append nothing.
  expect_all(u"{0,choice,0#none|1#one|1<many}",
             {
                 {__LINE__, MessageArgument(0), u"none"},
                 {__LINE__, MessageArgument(1), u"one"},
                 {__LINE__, MessageArgument(7), u"many"},
                 {__LINE__, MessageArgument(-3), u""},
                 {__LINE__, MessageArgument(7u), u"many"},
                 {__LINE__, MessageArgument(1.0), u"one"},
                 {__LINE__, MessageArgument(0.5), u""},
                 // A string is compared by its length.
                 {__LINE__, MessageArgument(u"ab"), u"many"},
                 {__LINE__, MessageArgument(u""), u"none"},
             });
}

// "1<#x" applies from 1 upwards and "1<x" only above 1, so the value 1 tells the two apart.
// "5>less" applies below 5, not at 5. Spaces around a limit are ignored, but those after the
// operator belong to the text, which is why " 1 # one" gives " one".
TEST(ChoiceSubformat, ReadsOperatorsAndLimits) {
  // Limits are signed 64-bit numbers, in decimal or with 0x: 9223372036854775807 is the largest
  // that can be read, and one more makes the clause unreadable. The argument 2.5 is not cut to 2
  // before the comparison, or the last row would give "two".
  const struct {
    int line;
    std::u16string pattern;
    MessageArgument argument;
    std::u16string expected;
  } cases[] = {
      {__LINE__, u"{0,choice,1<#x}", MessageArgument(1), u"x"},
      {__LINE__, u"{0,choice,1<#x}", MessageArgument(2), u"x"},
      {__LINE__, u"{0,choice,1<#x}", MessageArgument(0), u""},
      {__LINE__, u"{0,choice,1<x}", MessageArgument(1), u""},
      {__LINE__, u"{0,choice,5>less}", MessageArgument(4), u"less"},
      {__LINE__, u"{0,choice,5>less}", MessageArgument(5), u""},
      // U+2264 applies to the limit itself only, as "#" does.
      {__LINE__, u"{0,choice,1\u2264x}", MessageArgument(1), u"x"},
      {__LINE__, u"{0,choice,1\u2264x}", MessageArgument(2), u""},
      {__LINE__, u"{0,choice,1\u2264x}", MessageArgument(0), u""},
      // "|" before any operator belongs to the limit, which then cannot be read.
      {__LINE__, u"{0,choice,|1#x|1#y}", MessageArgument(1), u"y"},
      {__LINE__, u"{0,choice,-2#minus two}", MessageArgument(-2), u"minus two"},
      {__LINE__, u"{0,choice,0x10#sixteen}", MessageArgument(16), u"sixteen"},
      {__LINE__, u"{0,choice, 1 # one}", MessageArgument(1), u" one"},
      // A limit that cannot be read never applies.
      {__LINE__, u"{0,choice,x#no|1#one}", MessageArgument(1), u"one"},
      {__LINE__, u"{0,choice,9223372036854775808#no|1#one}", MessageArgument(1), u"one"},
      {__LINE__, u"{0,choice,#no}", MessageArgument(0), u""},
      // An applying clause with an empty text does not end the search.
      {__LINE__, u"{0,choice,1#|1#second}", MessageArgument(1), u"second"},
      // Quoting keeps "|" and "#" in the text.
      {__LINE__, u"{0,choice,1#\uF800a|b#\uF800}", MessageArgument(1), u"a|b#"},
      // Unsigned values from 2^63 up are above every limit.
      {__LINE__, u"{0,choice,9223372036854775807<huge}",
       MessageArgument(std::uint64_t{1} << 63), u"huge"},
      {__LINE__, u"{0,choice,2<above|2#two}", MessageArgument(2.5), u"above"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(format_one(row.pattern, row.argument), row.expected);
  }
}

TEST(ChoiceSubformat, AppendsNothingForTimesErrorsAndNotANumber) {
  // The three clauses cover zero, above and below, so an ordinary number would get a text from one
  // of them. The brackets show that the rest of the message is still written.
  expect_all(u"[{0,choice,0#zero|0<above|0>below}]",
             {
                 {__LINE__, MessageArgument(TextFormat::TimeValue{2024, 5, 3, 17, 10, 0, 0, 0, true}), u"[]"},
                 {__LINE__, MessageArgument(Common::Error(1, 0x640002)), u"[]"},
                 {__LINE__, MessageArgument(std::numeric_limits<double>::quiet_NaN()), u"[]"},
             });
}

TEST(ConcordSubformat, ShippedRuleHasTwoForms) {
  // The limits are form numbers and not counts. The count 1 has form 0 and gives "one"; the count
  // 0 has form 1 and gives "other", as do -1 and 2.5. A string takes form 0, and an error appends
  // nothing.
  expect_all(u"{0,concord,0#one|1#other}",
             {
                 {__LINE__, MessageArgument(1), u"one"},
                 {__LINE__, MessageArgument(1u), u"one"},
                 {__LINE__, MessageArgument(1.0), u"one"},
                 {__LINE__, MessageArgument(0), u"other"},
                 {__LINE__, MessageArgument(2), u"other"},
                 {__LINE__, MessageArgument(2.5), u"other"},
                 {__LINE__, MessageArgument(-1), u"other"},
                 {__LINE__, MessageArgument(u"text"), u"one"},
                 {__LINE__, MessageArgument(Common::Error(1, 0x640002)), u""},
             });
}

TEST(ConcordSubformat, AnyOperatorEndsTheLimit) {
  // The operator has no effect on the comparison, which is for equality: the count 2 has form 1
  // and takes "1>other", a clause that choice would apply only below 1.
  expect_all(u"{0,concord,0<one|1>other}", {{__LINE__, MessageArgument(1), u"one"},
                                            {__LINE__, MessageArgument(2), u"other"}});
}

TEST(ConcordSubformat, FallsBackToTheLastClauseRead) {
  // The count 1 has form 0, which neither 5 nor 7 equals, so the text of the last clause is used.
  // In the second pattern even a clause whose limit cannot be read supplies that text.
  expect_all(u"{0,concord,5#five|7#seven}", {{__LINE__, MessageArgument(1), u"seven"}});
  expect_all(u"{0,concord,x#unread}", {{__LINE__, MessageArgument(1), u"unread"}});
}

TEST(ConcordSubformat, FallbackDoesNotLeakIntoTheNextPlaceholder) {
  // The second placeholder's only clause applies with an empty text, so it
  // has no text to fall back on; the first placeholder's fallback must not
  // show up there.
  expect_all(u"{0,concord,7#seven}|{0,concord,0#}", {{__LINE__, MessageArgument(1), u"seven|"}});
}

// The three-form rule of languages that count 1, 21, 101 alike, selected by
// a catalog whose plural-rule slot reads 0.
class ThreeFormRule : public testing::Test {
 protected:
  // The slot that holds the plural rule; the shipped catalog has "1" there.
  static constexpr std::uint32_t kRuleSlot = 924;
  // The slots are shared by the whole program, so the old pointer is kept for TearDown; otherwise
  // a later test of the shipped rule would run with this one. The literal lives as long as the
  // program, so the slot never dangles.
  void SetUp() override {
    saved_ = TextFormat::catalog_slots[kRuleSlot];
    TextFormat::catalog_slots[kRuleSlot] = "0";
  }
  void TearDown() override { TextFormat::catalog_slots[kRuleSlot] = saved_; }

 private:
  const void* saved_ = nullptr;
};

TEST_F(ThreeFormRule, CountsByTheLastTwoDigits) {
  const std::u16string pattern = u"{0,concord,0#f0|1#f1|2#f2}";
  // The sign does not matter: -21 is counted like 21.
  for (const std::int64_t n : {1, 21, 101, -21}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(format_one(pattern, MessageArgument(n)), u"f0");
  }
  for (const std::int64_t n : {2, 3, 4, 22}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(format_one(pattern, MessageArgument(n)), u"f1");
  }
  // 11, 12 and 14 end in 1, 2 and 4 but still take the third form, so the last digit alone is not
  // enough to choose by.
  for (const std::int64_t n : {0, 5, 11, 12, 14, 20, 25, 100}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(format_one(pattern, MessageArgument(n)), u"f2");
  }
}

TEST_F(ThreeFormRule, ReadsRealsAndWideIntegersAs32Bits) {
  // Only the low 32 bits count. 2^32 + 1 is 4294967297, whose digits 97 would give f2, but its low
  // half is 1 and gives f0. The low half of 0xFFFFFFFF00000016 is 0x16, or 22, and gives f1. The
  // fraction of a real is dropped, so 2.5 counts as 2.
  expect_all(u"{0,concord,0#f0|1#f1|2#f2}",
             {
                 {__LINE__, MessageArgument(2.5), u"f1"},
                 {__LINE__, MessageArgument(21.0), u"f0"},
                 {__LINE__, MessageArgument(5.0), u"f2"},
                 {__LINE__, MessageArgument(3e10), u"f1"},
                 {__LINE__, MessageArgument(std::numeric_limits<double>::quiet_NaN()), u"f1"},
                 {__LINE__, MessageArgument((std::int64_t{1} << 32) + 1), u"f0"},
                 {__LINE__, MessageArgument(std::uint64_t{0xFFFFFFFF00000016}), u"f1"},
                 {__LINE__, MessageArgument(u"text"), u"f0"},
             });
}

}  // namespace
