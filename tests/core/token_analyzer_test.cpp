// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "core/TokenAnalyzer.h"
#include "core/TokenReplacer.h"
#include "core/TokenScanner.h"
#include "messages/Messages.h"

namespace {

// Records every event as one string: "begin", "text:...", "token:...", "end".
class EventRecorder : public Core::TokenAnalyzer {
 public:
  void begin() override { events.push_back(u"begin"); }
  // The view is copied into a string, so the event does not depend on the scanned text staying
  // alive.
  void token(std::u16string_view token) override { events.push_back(u"token:" + std::u16string(token)); }
  void text(std::u16string_view text) override { events.push_back(u"text:" + std::u16string(text)); }
  void end() override { events.push_back(u"end"); }
  // In order of arrival. Nothing clears the list, not even begin(), so a recorder used for two
  // scans would hold the events of both.
  std::vector<std::u16string> events;
};

// Runs one scan with a fresh recorder and returns its events. If the scan throws, the events are
// lost with the recorder, so a test that expects an error needs a recorder of its own.
std::vector<std::u16string> analyze(std::u16string_view text, const Core::TokenSet& set) {
  EventRecorder recorder;
  Core::analyze_tokens(text, set, recorder);
  return recorder.events;
}

// The text is wide and the value narrow: each byte of the value becomes one char16_t. An empty
// value simply removes the placeholder.
TEST(ReplaceTokenTest, ReplacesEveryPlaceholderLiterally) {
  struct Row {
    int line;
    std::u16string text;
    std::string value;
    std::u16string expected;
  };
  const Row rows[] = {
      {__LINE__, u"Failed to parse json: {0}", "* Line 1, Column 1\n  Syntax error",
       u"Failed to parse json: * Line 1, Column 1\n  Syntax error"},
      {__LINE__, u"{0} and {0}{0}", "x", u"x and xx"},
      {__LINE__, u"no token here", "x", u"no token here"},
      {__LINE__, u"", "x", u""},
      {__LINE__, u"{0}", "", u""},
      // Only the literal "{0}" counts; other placeholders stay as written.
      {__LINE__, u"{1} {0,number} {0", "x", u"{1} {0,number} {0"},
      // The value is not scanned again.
      {__LINE__, u"a{0}b", "{0}", u"a{0}b"},
      // Bytes above 0x7F keep their number instead of sign-extending.
      {__LINE__, u"[{0}]", "\xE9\xFF", u"[\u00E9\u00FF]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Core::replace_token(row.text, row.value), row.expected);
  }
}

// The text before, between and after the tokens is reported even when it is empty, so n matches
// come with n + 1 text events: "ab" with the token "ab" gives an empty text, the token and another
// empty text. An empty input with tokens in the set is the exception and gives no text event.
// Where two tokens match at the same place the longer one wins, as "ab" does over "a" in "xab".
TEST(AnalyzeTokensTest, EventsOfTheText) {
  struct Row {
    int line;
    std::u16string text;
    Core::TokenSet set;
    std::vector<std::u16string> expected;
  };
  const Row rows[] = {
      {__LINE__, u"xab", {{u"a", u"ab"}, u""}, {u"begin", u"text:x", u"token:ab", u"text:", u"end"}},
      // Matching restarts after a match, so b inside ab is not found.
      {__LINE__, u"ab", {{u"ab", u"b"}, u""}, {u"begin", u"text:", u"token:ab", u"text:", u"end"}},
      // Occurrences do not overlap.
      {__LINE__, u"aaa", {{u"aa"}, u""}, {u"begin", u"text:", u"token:aa", u"text:a", u"end"}},
      {__LINE__, u"a{0}b{0}c", {{u"{0}"}, u""},
       {u"begin", u"text:a", u"token:{0}", u"text:b", u"token:{0}", u"text:c", u"end"}},
      {__LINE__, u"plain", {{u"{0}"}, u""}, {u"begin", u"text:plain", u"end"}},
      {__LINE__, u"", {{u"{0}"}, u""}, {u"begin", u"end"}},
      // Without tokens the whole text is one run, even an empty one.
      {__LINE__, u"plain", {{}, u""}, {u"begin", u"text:plain", u"end"}},
      {__LINE__, u"", {{}, u""}, {u"begin", u"text:", u"end"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(analyze(row.text, row.set), row.expected);
  }
}

// The escape characters stay in the reported text; they only decide whether a token counts. An odd
// run of backslashes right before a token keeps it literal and an even run does not: after one or
// three, {0} is text, after two it is a token.
TEST(AnalyzeTokensTest, EscapeKeepsTokensLiteral) {
  struct Row {
    int line;
    std::u16string text;
    std::vector<std::u16string> expected;
  };
  const Row rows[] = {
      {__LINE__, u"a\\{0}b{0}", {u"begin", u"text:a\\{0}b", u"token:{0}", u"text:", u"end"}},
      // A doubled escape is itself literal, so the token after it is real.
      {__LINE__, u"a\\\\{0}", {u"begin", u"text:a\\\\", u"token:{0}", u"text:", u"end"}},
      {__LINE__, u"\\\\\\{0}", {u"begin", u"text:\\\\\\{0}", u"end"}},
      // Plain text between escape and token ends the escape.
      {__LINE__, u"\\x{0}", {u"begin", u"text:\\x", u"token:{0}", u"text:", u"end"}},
      {__LINE__, u"a\\", {u"begin", u"text:a\\", u"end"}},
      {__LINE__, u"{0}", {u"begin", u"text:", u"token:{0}", u"text:", u"end"}},
      {__LINE__, u"plain", {u"begin", u"text:plain", u"end"}},
      {__LINE__, u"", {u"begin", u"end"}},
  };
  const Core::TokenSet set{{u"{0}"}, u"\\"};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(analyze(row.text, set), row.expected);
  }
}

TEST(AnalyzeTokensTest, EmptyTokenIsRefusedAfterBegin) {
  // One empty token is enough for a refusal: the first set also holds the usable {0}. The two sets
  // cover scanning without and with an escape.
  const Core::TokenSet sets[] = {{{u"", u"{0}"}, u""}, {{u""}, u"\\"}};
  for (const Core::TokenSet& set : sets) {
    SCOPED_TRACE(set.escape.empty() ? "raw" : "escape-aware");
    EventRecorder recorder;
    try {
      Core::analyze_tokens(u"a{0}", set, recorder);
      ADD_FAILURE() << "no error raised";
    } catch (const Common::Error& error) {
      EXPECT_EQ(error.code(), 0x00E60001u);
      EXPECT_EQ(error.text(), u"Empty tokens are not allowed.");
    }
    // begin() has already been called when the empty token is refused, and end() does not follow.
    // A receiver must cope with a begin that has no matching end.
    EXPECT_EQ(recorder.events, std::vector<std::u16string>{u"begin"});
  }
}

TEST(TokenScannerTest, EmptyTokenListIsRefused) {
  EventRecorder recorder;
  try {
    // The constructor itself refuses the list, before any event. analyze_tokens treats the same
    // empty list differently and reports the whole text as one run.
    Core::TokenScanner scanner(u"text", Core::TokenList{}, recorder);
    ADD_FAILURE() << "no error raised";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.code(), 0x00E60002u);
    EXPECT_EQ(error.text(), u"An empty list of tokens was provided to the parser as an argument.");
  }
  EXPECT_TRUE(recorder.events.empty());
}

TEST(TokenScannerTest, TheTwoErrorsComeFromDifferentSites) {
  EventRecorder recorder;
  // The tags start at 0, so a list that raises no error leaves its 0 behind and fails the checks
  // below.
  std::uint64_t tags[2] = {0, 0};
  const Core::TokenList lists[2] = {{}, {u""}};
  for (int i = 0; i < 2; ++i) {
    try {
      Core::TokenScanner scanner(u"x", lists[i], recorder);
    } catch (const Common::Error& error) {
      tags[i] = error.site_tag();
    }
  }
  EXPECT_NE(tags[0], 0u);
  EXPECT_NE(tags[1], 0u);
  EXPECT_NE(tags[0], tags[1]);
}

TEST(TokenReplacerTest, TokenWithoutValueIsCopied) {
  Core::TokenReplacer replacer;
  replacer.add_replacement(u"{0}", u"zero");
  Core::TokenSet set = replacer.token_set();
  // {1} is added to the set but not to the replacer, so the scan reports a token that has no value
  // there; the replacer writes it out as it stands.
  set.tokens.insert(u"{1}");
  Core::analyze_tokens(u"{0}/{1}", set, replacer);
  EXPECT_EQ(replacer.result(), u"zero/{1}");
}

TEST(TokenReplacerTest, ReusedReplacerStartsEmptyAndKeepsLatestValues) {
  Core::TokenReplacer replacer;
  replacer.add_replacement(u"$a", u"old");
  // The second value for $a replaces the first, and the token set below still lists $a once.
  replacer.add_replacement(u"$a", u"new");
  replacer.add_replacement(u"$b", u"bee");
  const Core::TokenSet set = replacer.token_set();
  EXPECT_EQ(set.tokens, (Core::TokenList{u"$a", u"$b"}));
  EXPECT_TRUE(set.escape.empty());

  Core::analyze_tokens(u"first $a", set, replacer);
  EXPECT_EQ(replacer.result(), u"first new");
  // A second scan with the same replacer: its result holds nothing of "first new", yet the value
  // of $b added before the first scan still applies.
  Core::analyze_tokens(u"$b second", replacer.token_set(), replacer);
  EXPECT_EQ(replacer.result(), u"bee second");
}

}  // namespace
