// SPDX-License-Identifier: Apache-2.0
#pragma once
// Cutting a UTF-16 text into runs of plain text and occurrences of fixed
// tokens. A receiver gets begin, then the events of the text, then end.
//
// Token sets are ordered by unit-by-unit comparison of the unsigned 16-bit
// values (std::u16string's own order), so a token sorts after each of its
// proper prefixes; scanning tries the greatest token first, hence the
// longer of two tokens that begin alike.

#include <set>
#include <string>
#include <string_view>

namespace Core {

using TokenList = std::set<std::u16string, std::less<>>;

// What an analysis looks for. A non-empty escape keeps the token that
// follows it literal; the escape itself stays in the text.
struct TokenSet {
  TokenList tokens;
  std::u16string escape;
};

// Receiver of the analysis events.
class TokenAnalyzer {
 public:
  virtual ~TokenAnalyzer() = default;
  virtual void begin() = 0;
  // A token of the set occurred in the text.
  virtual void token(std::u16string_view token) = 0;
  // A run of plain text; it may be empty.
  virtual void text(std::u16string_view text) = 0;
  virtual void end() = 0;
};

// Runs one analysis of text. Throws Common::Error 0x00E60001 (after begin,
// before any other event) when the set holds the empty token. A set without
// tokens delivers the whole text as one text event.
void analyze_tokens(std::u16string_view text, const TokenSet& set, TokenAnalyzer& receiver);

}  // namespace Core
