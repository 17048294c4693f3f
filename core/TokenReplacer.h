// SPDX-License-Identifier: Apache-2.0
#pragma once
// Literal substitution of tokens in a text: every occurrence of a registered
// token is replaced by its value. Unlike the message format engine there is
// no placeholder grammar; "{0}" is just a string to look for.

#include <map>
#include <string>
#include <string_view>

#include "core/TokenAnalyzer.h"

namespace Core {

// Rebuilds the analyzed text with the registered values in place of the
// tokens. It can analyze again: each analysis starts with an empty result
// and the replacements stay.
class TokenReplacer : public TokenAnalyzer {
 public:
  // Sets the value of token, replacing an earlier one.
  void add_replacement(std::u16string token, std::u16string value);
  // The registered tokens, without escape.
  TokenSet token_set() const;
  std::u16string result() const { return result_; }

  void begin() override;
  // Appends the registered value, or the token itself when it has none.
  void token(std::u16string_view token) override;
  void text(std::u16string_view text) override;
  void end() override;

 private:
  std::map<std::u16string, std::u16string, std::less<>> replacements_;
  std::u16string result_;
};

// text with every "{0}" replaced by value, widened byte for byte (each byte
// becomes the UTF-16 unit of the same number).
std::u16string replace_token(std::u16string_view text, std::string_view value);

}  // namespace Core
