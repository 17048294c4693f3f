// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/Error.h"
#include "common/ParametrizedParser.h"
#include "common/TokenEnumerator.h"

namespace {

using namespace Common::ParametrizedParser;
using Texts = std::vector<std::u16string>;

// Parses tokens with prefixes - and /, separators = and :, the parameters
// and flags given, compared exactly or in any case.
template <class Traits>
std::unique_ptr<Common::CommandLine> parse(const Texts& tokens, const Texts& parameters,
                                           const Texts& flags = {}) {
  PrefixBuilder prefixes;
  prefixes.add("-").add("/");
  ValueSeparatorBuilder separators;
  separators.add("=").add(":");
  KeywordsBuilder<Traits> keywords;
  for (const std::u16string& keyword : parameters) keywords.add_parameter(keyword);
  for (const std::u16string& keyword : flags) keywords.add_flag(keyword);
  const auto parser = make_parser(prefixes, separators, keywords);

  // The pointers borrow the strings in tokens, which the caller keeps alive during this call. With
  // no tokens both ends of the range are equal, and the enumerator starts out with no current
  // token.
  std::vector<const char16_t*> pointers;
  for (const std::u16string& token : tokens) pointers.push_back(token.c_str());
  const auto enumerator = Common::make_token_enumerator(pointers.data(), pointers.data() + pointers.size());
  auto command_line = Common::make_command_line(*enumerator, *parser);
  // Building the command line has to drain the enumerator. A token left here would mean that
  // reading stopped early without raising an error.
  EXPECT_FALSE(enumerator->has_current());
  return command_line;
}

// These are keywords without their prefix: the parser strips - or / before it looks a keyword up,
// so u"u" serves both -u=a and /u:b.
const Texts kToolParameters = {u"h", u"u", u"p"};

// Copies the plain arguments out by index so that a test can compare the whole sequence, including
// its length and any empty entries, in one expectation.
Texts arguments_of(const Common::CommandLine& command_line) {
  Texts arguments;
  for (std::uint32_t i = 0; i < command_line.argument_count(); ++i) arguments.push_back(command_line.argument(i));
  return arguments;
}

TEST(CommandLineTest, NoTokensGivesDefaults) {
  // The flag v is declared but not given, so a false result means absent, not unknown.
  const auto command_line = parse<KeywordTraits>({}, kToolParameters, {u"v"});
  EXPECT_EQ(command_line->argument_count(), 0u);
  EXPECT_FALSE(command_line->has_flag(u"v"));
  EXPECT_TRUE(command_line->parameters(u"u").empty());
  // A parameter that was not given yields the caller's default, while parameters() yields an empty
  // list.
  EXPECT_EQ(command_line->parameter(u"u", u"fallback"), u"fallback");
  EXPECT_EQ(command_line->parameter(u"h", u""), u"");
}

TEST(CommandLineTest, LastValueWinsAndAllAreKeptInOrder) {
  // Both prefixes and both separators feed the same keyword: -u=a, /u:b and -u=c collect a, b, c
  // under u. The single-value lookup then returns c, and the -p=x in between does not disturb the
  // order.
  const auto command_line = parse<KeywordTraits>({u"-u=a", u"/u:b", u"-p=x", u"-u=c"}, kToolParameters);
  EXPECT_EQ(command_line->parameter(u"u", u"default"), u"c");
  EXPECT_EQ(command_line->parameters(u"u"), (Texts{u"a", u"b", u"c"}));
  EXPECT_EQ(command_line->parameters(u"p"), (Texts{u"x"}));
  EXPECT_EQ(command_line->parameter(u"h", u"default"), u"default");
}

TEST(CommandLineTest, EmptyValueIsNotTheDefault) {
  // A separator with nothing after it still gives a value, the empty string. So h is present and
  // hides its default, and the later -u= overrides alice by the last-value rule.
  const auto command_line = parse<KeywordTraits>({u"-h=", u"-u=alice", u"-u="}, kToolParameters);
  EXPECT_EQ(command_line->parameter(u"h", u"api.example"), u"");
  EXPECT_EQ(command_line->parameter(u"u", u"someone"), u"");
}

TEST(CommandLineTest, ArgumentsKeepTheirOrderAmongOptions) {
  // The empty token has no prefix and therefore counts as an argument; dropping it would shift the
  // index of two and three. The flag v is given twice, which is accepted and simply leaves it set.
  const auto command_line =
      parse<KeywordTraits>({u"one", u"-u=x", u"", u"two", u"-v", u"/p:y", u"three", u"-v"}, kToolParameters, {u"v"});
  EXPECT_EQ(arguments_of(*command_line), (Texts{u"one", u"", u"two", u"three"}));
  EXPECT_TRUE(command_line->has_flag(u"v"));
  // Flags and parameters are looked up separately: u was given with a value, so it does not show
  // up as a flag.
  EXPECT_FALSE(command_line->has_flag(u"u"));
  EXPECT_EQ(command_line->parameter(u"u", u""), u"x");
}

TEST(CommandLineTest, ParseErrorPropagatesAndStopsAtTheToken) {
  const Texts tokens = {u"-u=alice", u"-x=1", u"-p=secret"};
  // The builders are local to the lambda and are gone before the parser is first used. That works
  // because the parser keeps its own copies of the three sets.
  const auto parser = [] {
    PrefixBuilder prefixes;
    prefixes.add("-");
    ValueSeparatorBuilder separators;
    separators.add("=");
    KeywordsBuilder<KeywordTraits> keywords;
    keywords.add_parameter(u"u").add_parameter(u"p");
    return make_parser(prefixes, separators, keywords);
  }();
  // The bad token stands in the middle: -u=alice is accepted first, and -p=secret would be valid
  // if reading went on.
  const char16_t* const pointers[] = {tokens[0].c_str(), tokens[1].c_str(), tokens[2].c_str()};
  const auto enumerator = Common::make_token_enumerator(pointers, pointers + 3);
  try {
    Common::make_command_line(*enumerator, *parser);
    ADD_FAILURE() << "no error raised";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.code(), 0xAu);
    // The first 41 characters are the headline with its line break, 40 for the text and one for
    // the newline. The lines after it hold the site tag, which this test leaves open.
    EXPECT_EQ(Common::console_text(error).substr(0, 41), "Error 0xa: Failed to parse command line.\n");
  }
  // The rejected token is not consumed, so a caller that catches the error can still read which
  // one failed.
  EXPECT_EQ(enumerator->current(), u"-x=1");
}

TEST(CommandLineTest, KeywordCaseMattersOnlyForTheCaseInsensitiveVariant) {
  struct Row {
    int line;
    std::u16string lookup;
    std::u16string exact;
    std::u16string any_case;
  };
  // A dash in an expected column is the default passed to the lookup, meaning not found. The last
  // row shows that matching covers the whole keyword: hosts does not find Host in either variant.
  const Row rows[] = {
      {__LINE__, u"Host", u"MiXeD", u"MiXeD"},
      {__LINE__, u"host", u"-", u"MiXeD"},
      {__LINE__, u"HOST", u"-", u"MiXeD"},
      {__LINE__, u"hosts", u"-", u"-"},
  };
  // Both command lines come from the same tokens and the same declared keyword, so a difference
  // between them can come only from the traits.
  const auto exact = parse<KeywordTraits>({u"-Host=MiXeD", u"Plain"}, {u"Host"});
  const auto any_case = parse<CaseInsensitiveKeywordTraits>({u"-Host=MiXeD", u"Plain"}, {u"Host"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(exact->parameter(row.lookup, u"-"), row.exact);
    EXPECT_EQ(any_case->parameter(row.lookup, u"-"), row.any_case);
  }
  // Values and plain arguments keep their case.
  EXPECT_EQ(arguments_of(*any_case), Texts{u"Plain"});
}

TEST(CommandLineTest, CaseInsensitiveSpellingsShareOneKeyword) {
  // Declared keywords, tokens and lookups use different cases on purpose. -HOST=a and -host=b have
  // to land in one list, or the lookup of Host would miss one of the values. The last token checks
  // that folding reaches beyond ASCII, from U+00C4 to U+00E4.
  const auto command_line = parse<CaseInsensitiveKeywordTraits>(
      {u"-HOST=a", u"-host=b", u"-Verbose", u"-VERBOSE", u"-\u00C4=x"}, {u"host", u"\u00E4"}, {u"verbose"});
  EXPECT_EQ(command_line->parameters(u"Host"), (Texts{u"a", u"b"}));
  EXPECT_TRUE(command_line->has_flag(u"verbose"));
  EXPECT_TRUE(command_line->has_flag(u"VeRbOsE"));
  EXPECT_EQ(command_line->parameter(u"\u00E4", u""), u"x");
}

}  // namespace
