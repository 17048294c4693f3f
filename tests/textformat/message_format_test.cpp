// SPDX-License-Identifier: Apache-2.0
// The pattern grammar of the message-format engine: placeholders, nesting,
// quoting, bad placeholders and patterns that end inside a placeholder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "messages/Messages.h"
#include "textformat/ErrorFormat.h"
#include "textformat/MessageFormat.h"

namespace {

using TextFormat::format_message;
using TextFormat::MessageArgument;

// Passes the vector as pointer and count; the count decides which indexes are valid, so with three
// arguments {2} is the last one that resolves.
std::u16string format(std::u16string_view pattern, const std::vector<MessageArgument>& arguments) {
  return format_message(pattern, arguments.data(), arguments.size());
}

// A pattern with its full expected output; the line number names the row when a check fails.
struct PatternCase {
  int line;
  std::u16string pattern;
  std::u16string expected;
};

// All rows of one call share the same argument list, so reordering the arguments changes the
// meaning of every index in the table.
void expect_all(const std::vector<PatternCase>& cases, const std::vector<MessageArgument>& arguments) {
  for (const PatternCase& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(format(row.pattern, arguments), row.expected);
  }
}

// Argument 0 is a string, 1 a short string, 2 the integer 1.
std::vector<MessageArgument> sample_arguments() {
  std::vector<MessageArgument> arguments;
  arguments.emplace_back(u"zero");
  arguments.emplace_back(u"A");
  // The value 1 is what the "1#" branch of the choice patterns in these tables matches; another
  // number here would break those rows.
  arguments.emplace_back(1);
  return arguments;
}

TEST(MessageFormat, CatalogStatusMessageTakesTheStatusCode) {
  EXPECT_EQ(format_message(TextFormat::Msg::kUnexpectedHttpStatus.text(), 404u),
            u"An unexpected error has occurred. HTTP response code: 404.");
  // The 32-bit value is widened without its sign.
  EXPECT_EQ(format_message(u"{0}|{0,number,hex}", 4294967295u), u"4,294,967,295|FFFFFFFF");
}

// The index is read as a number, not compared as text: blanks around it are ignored, and
// hexadecimal forms with a 0x prefix or an h suffix work too. So {00x1} is argument 1 and gives
// "A".
TEST(MessageFormat, AddressesArgumentsByIndex) {
  expect_all(
      {
          {__LINE__, u"", u""},
          {__LINE__, u"plain text", u"plain text"},
          {__LINE__, u"{0}", u"zero"},
          {__LINE__, u"<{1}|{0}>", u"<A|zero>"},
          {__LINE__, u"{ 0 }", u"zero"},
          {__LINE__, u"{0x0}", u"zero"},
          {__LINE__, u"{0h}", u"zero"},
          {__LINE__, u"{00x1}", u"A"},
      },
      sample_arguments());
}

// An index is bad when it is not a number or is not below the argument count. The braces and the
// index field then stay exactly as written, blanks included, and the rest is dropped: with three
// arguments, {3,choice,1#one} becomes {3}.
TEST(MessageFormat, ShowsBadIndexesAsWrittenWithoutTypeAndStyle) {
  expect_all(
      {
          {__LINE__, u"a{}b", u"a{}b"},
          {__LINE__, u"{x}", u"{x}"},
          {__LINE__, u"{5}", u"{5}"},
          {__LINE__, u"{3,choice,1#one}", u"{3}"},
          {__LINE__, u"{-1}", u"{-1}"},
          {__LINE__, u"{ 1 2 ,choice}", u"{ 1 2 }"},
      },
      sample_arguments());
}

// With a good index but an empty or unknown type the placeholder vanishes, unlike a bad index,
// which stays visible. The lookup is case-sensitive, and only spaces are trimmed, so a tab before
// "choice" makes the name unknown.
TEST(MessageFormat, LooksUpTypesExactlyAfterTrimmingBlanks) {
  expect_all(
      {
          {__LINE__, u"a{0,}b", u"ab"},
          {__LINE__, u"a{0,unknown}b", u"ab"},
          {__LINE__, u"a{2,Choice,1#one}b", u"ab"},
          {__LINE__, u"a{2, choice ,1#one}b", u"aoneb"},
          {__LINE__, u"a{2,\tchoice,1#one}b", u"ab"},
      },
      sample_arguments());
}

TEST(MessageFormat, KeepsCommasAndBracesOutsidePlaceholdersLiteral) {
  expect_all(
      {
          {__LINE__, u"a,b}c", u"a,b}c"},
          {__LINE__, u"}{0},", u"}zero,"},
      },
      sample_arguments());
}

// The fields are index, type, style and extra. A comma after the third one starts no fifth field
// but disappears from the extra text, so a pattern with grouping must be wrapped in quote marks.
TEST(MessageFormat, DropsCommasAfterTheFourthFieldUnlessQuoted) {
  std::vector<MessageArgument> arguments;
  // Long enough for grouping to show, so a lost comma in the pattern changes the output.
  arguments.emplace_back(1234567);
  expect_all(
      {
          // The decimal pattern #,##0 arrives as ###0, which does not group.
          {__LINE__, u"{0,number,integer,#,##0}", u"1234567"},
          {__LINE__, u"{0,number,integer,\uF800#,##0\uF800}", u"1,234,567"},
          {__LINE__, u"{0, number }", u"1,234,567"},
          {__LINE__, u"[{0,Number}]", u"[]"},
      },
      arguments);
}

// Outside a placeholder the engine removes the marks and copies what they enclose. Inside one it
// passes them on, and the choice takes them out, so none of these results contains a mark.
TEST(MessageFormat, QuoteMarksKeepBracesLiteralAndReachTheSubformat) {
  expect_all(
      {
          {__LINE__, u"\uF800{0}\uF800", u"{0}"},
          {__LINE__, u"a\uF800,}\uF800b", u"a,}b"},
          // Inside the placeholder the marks stay, so the choice quotes "|".
          {__LINE__, u"{2,choice,1#\uF800x|y\uF800}", u"x|y"},
          {__LINE__, u"{2,choice,1#a\uF800,\uF800b}", u"a,b"},
      },
      sample_arguments());
}

// An inner result becomes part of the text of the placeholder around it before that one is read,
// so it can even supply an index. In {{0,choice,1#1}} the choice gives "1", the outer placeholder
// becomes {1}, and the result is "A".
TEST(MessageFormat, FormatsNestedPlaceholdersFirst) {
  std::vector<MessageArgument> arguments;
  arguments.emplace_back(1);
  arguments.emplace_back(u"A");
  expect_all(
      {
          {__LINE__, u"x{0,choice,1#one {1}|2#two}", u"xone A"},
          {__LINE__, u"x{0,choice,2#two|1#{1}{1}}y", u"xAAy"},
          {__LINE__, u"{{0,choice,1#1}}", u"A"},
          {__LINE__, u"{0,choice,1#{0,choice,1#deep {1}}}", u"deep A"},
      },
      arguments);
}

// Everything from the outermost unclosed brace on is copied as written, even a complete
// placeholder inside it: the {0} in the fourth row does not become "zero". Placeholders closed
// before that point are still formatted. In the last row the quote mark hides the closing brace,
// so the placeholder never ends, and the mark itself is kept.
TEST(MessageFormat, KeepsAnUnclosedPlaceholderAsWritten) {
  expect_all(
      {
          {__LINE__, u"ab{0", u"ab{0"},
          {__LINE__, u"ab{0,choice,1#x", u"ab{0,choice,1#x"},
          {__LINE__, u"{0} and {1,choice,", u"zero and {1,choice,"},
          {__LINE__, u"a{2,choice,1#{0}", u"a{2,choice,1#{0}"},
          {__LINE__, u"a{2,choice,1#{0", u"a{2,choice,1#{0"},
          {__LINE__, u"a{2,\uF800}", u"a{2,\uF800}"},
      },
      sample_arguments());
}

TEST(MessageFormat, SurvivesDeepNesting) {
  // An engine that recursed once per brace could run out of stack at such depths. None of these
  // braces is closed, so the output must equal the input.
  const std::u16string open(20000, u'{');
  EXPECT_EQ(format(open, sample_arguments()), open);
  const std::u16string nested = std::u16string(3000, u'{') + u"0" + std::u16string(3000, u'}');
  // Only the innermost placeholder names an argument; each level around it
  // is a bad placeholder and stays as written.
  EXPECT_EQ(format(nested, sample_arguments()), std::u16string(2999, u'{') + u"zero" + std::u16string(2999, u'}'));
}

// A placeholder without a type picks the form by the kind of its argument. A time comes out with
// the short date here, whereas the date_time sub-format with an empty style writes the long one.
TEST(MessageFormat, DefaultPlaceholderUsesTheLocaleFormOfEachKind) {
  std::vector<MessageArgument> arguments;
  arguments.emplace_back(2.5);
  arguments.emplace_back(std::int64_t{-1234567});
  arguments.emplace_back(std::uint64_t{1234567});
  arguments.emplace_back(u"as is");
  // The fourth number is the day; the 2 before it does not appear in the expected text.
  arguments.emplace_back(TextFormat::TimeValue{2024, 3, 2, 5, 13, 4, 5, 0, true});
  expect_all(
      {
          {__LINE__, u"{0}", u"2.50"},
          {__LINE__, u"{1}", u"-1,234,567"},
          {__LINE__, u"{2}", u"1,234,567"},
          {__LINE__, u"{3}", u"as is"},
          {__LINE__, u"{4}", u"3/5/2024 1:04:05 PM"},
      },
      arguments);
}

// The expected text comes from the error formatter itself, so the test pins that both agree and
// not how an error looks. The error type given a string argument leaves nothing between the
// brackets.
TEST(MessageFormat, DefaultPlaceholderRendersAnErrorLikeTheErrorType) {
  const Common::Error error(Common::site_tag(0x7F00F001, 1), 0x640002, u"denied");
  std::vector<MessageArgument> arguments;
  arguments.emplace_back(error);
  const std::u16string rendering = TextFormat::CreateErrorFormat()->Format(error);
  EXPECT_EQ(format(u"[{0}]", arguments), u"[" + rendering + u"]");
  EXPECT_EQ(format(u"[{0,error}]", arguments), u"[" + rendering + u"]");
  EXPECT_EQ(format(u"[{0,error}]", sample_arguments()), u"[]");
}

TEST(MessageFormat, EngineClearsTheOutputAndCanBeReused) {
  const auto engine = TextFormat::create_message_format();
  const std::vector<MessageArgument> arguments = sample_arguments();
  std::u16string output = u"stale";
  // Comparing addresses shows that the call returns the caller's own string, not a copy.
  EXPECT_EQ(&engine->format(output, u"{1}", arguments.data(), arguments.size()), &output);
  EXPECT_EQ(output, u"A");
  // The output still holds "A" from the call before; the result must carry over neither that text
  // nor any state of the engine.
  engine->format(output, u"{0}!", arguments.data(), arguments.size());
  EXPECT_EQ(output, u"zero!");
}

}  // namespace
