// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "common/Error.h"
#include "common/ParametrizedParser.h"
#include "common/TokenEnumerator.h"

namespace {

using namespace Common::ParametrizedParser;

// Writes each report as one string: "argument:t", "flag:k", "parameter:k=v".
class ReportRecorder : public Common::CommandLineArgumentHandler {
 public:
  // Each callback overwrites the report, so the recorder shows the last call. It is meant for one
  // token at a time, and the initial (none) tells that no callback has run.
  void on_argument(std::u16string_view token) override { report = u"argument:" + std::u16string(token); }
  void on_flag(std::u16string_view keyword) override { report = u"flag:" + std::u16string(keyword); }
  void on_parameter(std::u16string_view keyword, std::u16string_view value) override {
    report = u"parameter:" + std::u16string(keyword) + u"=" + std::u16string(value);
  }
  std::u16string report = u"(none)";
};

// No real report can equal this, since reports start with argument:, flag: or parameter: and the
// initial value is (none).
constexpr char16_t kError[] = u"error";

// Parses one token; the report, or "error" for the parse error. Checks that
// the enumerator moved on exactly when the token was accepted.
std::u16string parse_one(const Common::CommandLineParser& parser, const std::u16string& token) {
  // The second token is there to observe the position: after success it must be current, and after
  // an error the first one must still be. With a single token, success would leave nothing to
  // compare.
  const char16_t* const range[] = {token.c_str(), u"next"};
  const auto tokens = Common::make_token_enumerator(range, range + 2);
  ReportRecorder recorder;
  try {
    parser.parse(*tokens, recorder);
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.code(), 0xAu);
    EXPECT_EQ(error.text(), u"Failed to parse command line.");
    // The keyword has to be checked before the handler is called. Otherwise a caller could act on
    // a token that is then rejected.
    EXPECT_EQ(recorder.report, u"(none)") << "reported before failing";
    EXPECT_EQ(tokens->current(), token) << "advanced past the rejected token";
    return kError;
  }
  EXPECT_EQ(tokens->current(), u"next") << "not advanced";
  return recorder.report;
}

// The tool's grammar: prefixes - and /, separators = and :, parameters h, u, p.
class ToolParserTest : public testing::Test {
 protected:
  ToolParserTest() {
    // The builders end with this constructor, and parser_ goes on working with its own copies of
    // their contents.
    PrefixBuilder prefixes;
    prefixes.add("-").add("/");
    ValueSeparatorBuilder separators;
    separators.add("=").add(":");
    KeywordsBuilder<KeywordTraits> keywords;
    keywords.add_parameter(u"h").add_parameter(u"u").add_parameter(u"p");
    parser_ = make_parser(prefixes, separators, keywords);
  }
  std::unique_ptr<Common::CommandLineParser> parser_;
};

TEST_F(ToolParserTest, ReportsEachToken) {
  struct Row {
    int line;
    std::u16string token;
    std::u16string expected;
  };
  // A token without a prefix is an argument whatever it contains, even u=alice or one that starts
  // with a space. After a prefix there is no falling back to argument. In -u:a=b the = splits
  // first and gives the keyword u:a, which is unknown, and : is not tried again. In --u=x one dash
  // is stripped and the keyword is -u.
  const Row rows[] = {
      {__LINE__, u"", u"argument:"},
      {__LINE__, u"alice", u"argument:alice"},
      {__LINE__, u"u=alice", u"argument:u=alice"},
      {__LINE__, u" -u=alice", u"argument: -u=alice"},
      {__LINE__, u"-u=alice", u"parameter:u=alice"},
      {__LINE__, u"/u=alice", u"parameter:u=alice"},
      {__LINE__, u"-u:alice", u"parameter:u=alice"},
      {__LINE__, u"-u=", u"parameter:u="},
      // "=" is tried before ":" wherever it stands.
      {__LINE__, u"-h=a:b", u"parameter:h=a:b"},
      {__LINE__, u"-h:a:b", u"parameter:h=a:b"},
      {__LINE__, u"-u:a=b", kError},
      {__LINE__, u"-p=a=b", u"parameter:p=a=b"},
      {__LINE__, u"-p=-u=x", u"parameter:p=-u=x"},
      {__LINE__, u"-p= x ", u"parameter:p= x "},
      // Unknown keywords, keywords without value, another case, bare prefixes.
      {__LINE__, u"-x=1", kError},
      {__LINE__, u"-U=alice", kError},
      {__LINE__, u"-u", kError},
      {__LINE__, u"--u=x", kError},
      {__LINE__, u"- u=x", kError},
      {__LINE__, u"-=x", kError},
      {__LINE__, u"-", kError},
      {__LINE__, u"/", kError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(parse_one(*parser_, row.token), row.expected);
  }
}

// The tool's keywords use the exact traits, which is also why -U=alice is an error above.
TEST_F(ToolParserTest, KeywordsAreCaseSensitive) { EXPECT_TRUE(parser_->is_case_sensitive()); }

TEST_F(ToolParserTest, FlagAndParameterPathsRaiseFromDifferentSites) {
  // Zero marks a tag that was never set, so the checks below also catch a token that raised no
  // error.
  std::uint64_t tags[2] = {0, 0};
  // Both tokens name an unknown keyword. The first has a separator and is looked up as a
  // parameter, the second has none and is looked up as a flag.
  const char16_t* const tokens_text[2] = {u"-x=1", u"-x"};
  for (int i = 0; i < 2; ++i) {
    // Each round gets a range of exactly one token, starting at element i.
    const auto tokens = Common::make_token_enumerator(tokens_text + i, tokens_text + i + 1);
    ReportRecorder recorder;
    try {
      parser_->parse(*tokens, recorder);
    } catch (const Common::Error& error) {
      tags[i] = error.site_tag();
    }
  }
  EXPECT_NE(tags[0], 0u);
  EXPECT_NE(tags[1], 0u);
  EXPECT_NE(tags[0], tags[1]);
}

TEST(ParserConfigurationTest, FlagsAndLongestPrefixFirst) {
  PrefixBuilder prefixes;
  // The shorter prefix is added first on purpose. If it were also tried first, --v would leave -v,
  // which is no keyword, and be rejected.
  prefixes.add("-").add("--");
  ValueSeparatorBuilder separators;
  separators.add("=");
  KeywordsBuilder<KeywordTraits> keywords;
  keywords.add_flag(u"v").add_parameter(u"out");
  const auto parser = make_parser(prefixes, separators, keywords);
  struct Row {
    int line;
    std::u16string token;
    std::u16string expected;
  };
  // ---v loses its two leading dashes, and the remaining -v is not stripped a second time. A flag
  // with a value and a parameter without one are both errors, although the keywords v and out are
  // known.
  const Row rows[] = {
      {__LINE__, u"-v", u"flag:v"},
      {__LINE__, u"--v", u"flag:v"},
      {__LINE__, u"---v", kError},
      {__LINE__, u"--out=f", u"parameter:out=f"},
      {__LINE__, u"-v=1", kError},
      {__LINE__, u"-out", kError},
      {__LINE__, u"-V", kError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(parse_one(*parser, row.token), row.expected);
  }
}

TEST(ParserConfigurationTest, ParserKeepsItsOwnCopiesOfTheSets) {
  PrefixBuilder prefixes;
  prefixes.add("-");
  ValueSeparatorBuilder separators;
  separators.add("=");
  KeywordsBuilder<KeywordTraits> keywords;
  keywords.add_parameter(u"u");
  const auto parser = make_parser(prefixes, separators, keywords);
  // These additions come after make_parser and must not reach the parser. So +u=a has no known
  // prefix and is an argument, -u:a has no known separator and fails as the flag u:a, and -x=a has
  // an unknown keyword.
  prefixes.add("+");
  separators.add(":");
  keywords.add_parameter(u"x");
  EXPECT_EQ(parse_one(*parser, u"+u=a"), u"argument:+u=a");
  EXPECT_EQ(parse_one(*parser, u"-u:a"), kError);
  EXPECT_EQ(parse_one(*parser, u"-x=a"), kError);
}

TEST(ParserConfigurationTest, CopiedBuildersAreIndependent) {
  PrefixBuilder prefixes;
  prefixes.add("-");
  PrefixBuilder copy(prefixes);
  copy.add("/");
  // The preset text shows that a failed strip leaves its output untouched, so a caller may pass a
  // variable that already holds something useful.
  std::u16string rest = u"unchanged";
  EXPECT_FALSE(prefixes.strip(u"/u", rest));
  EXPECT_EQ(rest, u"unchanged");
  EXPECT_TRUE(copy.strip(u"/u", rest));
  EXPECT_EQ(rest, u"u");

  ValueSeparatorBuilder separators;
  separators.add("=");
  // The clone is taken before : is added, so it still knows = alone and cannot split a:b.
  const auto cloned = separators.clone();
  separators.add(":");
  // Presets again: a failed split must change neither the key nor the value.
  std::u16string key = u"k0", value = u"v0";
  EXPECT_FALSE(cloned->split(u"a:b", key, value));
  EXPECT_EQ(key, u"k0");
  EXPECT_EQ(value, u"v0");
  EXPECT_TRUE(separators.split(u"a:b", key, value));
  EXPECT_EQ(key, u"a");
  EXPECT_EQ(value, u"b");
}

TEST(ParserConfigurationTest, PrefixesAreWidenedByteForByte) {
  PrefixBuilder prefixes;
  // One narrow byte stands for one UTF-16 unit, so 0xA7 matches U+00A7. A prefix written in UTF-8
  // would become two units and not match.
  prefixes.add("\xA7");
  std::u16string rest;
  EXPECT_TRUE(prefixes.strip(u"\u00A7u", rest));
  EXPECT_EQ(rest, u"u");
}

TEST(CaseInsensitiveKeywordsTest, MatchesAnyCase) {
  KeywordsBuilder<CaseInsensitiveKeywordTraits> keywords;
  // The keywords are declared in mixed and upper case, so matching works only if the declared form
  // is folded as well as the one looked up.
  keywords.add_parameter(u"Host").add_flag(u"VERBOSE");
  EXPECT_FALSE(keywords.is_case_sensitive());
  EXPECT_TRUE(keywords.is_parameter(u"host"));
  EXPECT_TRUE(keywords.is_parameter(u"HOST"));
  EXPECT_TRUE(keywords.is_flag(u"Verbose"));
  // Parameters and flags are separate sets: host is known, but not as a flag.
  EXPECT_FALSE(keywords.is_flag(u"host"));

  PrefixBuilder prefixes;
  prefixes.add("-");
  ValueSeparatorBuilder separators;
  separators.add("=");
  const auto parser = make_parser(prefixes, separators, keywords);
  EXPECT_FALSE(parser->is_case_sensitive());
  // The parser reports the keyword as written; the command line normalises it.
  EXPECT_EQ(parse_one(*parser, u"-HoSt=MiXeD"), u"parameter:HoSt=MiXeD");
}

TEST(CaseInsensitiveKeywordsTest, LowerCasesByRootLocaleRules) {
  struct Row {
    int line;
    std::u16string keyword;
    std::u16string expected;
  };
  // Both sides of a comparison have to pass through this function. The last row grows from two
  // units to three, so the result can be longer than the input and must not be written into a
  // buffer of the same length.
  const Row rows[] = {
      {__LINE__, u"", u""},
      {__LINE__, u"host", u"host"},
      {__LINE__, u"HoSt-1_X", u"host-1_x"},
      {__LINE__, u"\u00C4RGER", u"\u00E4rger"},
      // Not the Turkish dotless i: the mapping is the same for every user.
      {__LINE__, u"I", u"i"},
      // Full case mapping lengthens this one: I with dot above becomes i and
      // a combining dot.
      {__LINE__, u"\u0130X", u"i\u0307x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(CaseInsensitiveKeywordTraits::normalize(row.keyword), row.expected);
  }
}

}  // namespace
