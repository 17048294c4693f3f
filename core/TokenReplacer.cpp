// SPDX-License-Identifier: Apache-2.0
#include "core/TokenReplacer.h"

#include "common/Widen.h"

namespace Core {

// Substitutes tokens by acting as the receiver of analyze_tokens: begin empties the result, then
// text and token append to it in the order of the events. Values are not scanned again, so a token
// inside a value stays as it is.
void TokenReplacer::add_replacement(std::u16string token, std::u16string value) {
  replacements_.insert_or_assign(std::move(token), std::move(value));
}

TokenSet TokenReplacer::token_set() const {
  TokenSet set;
  // Map and set share one order, so the end is the right hint for each insertion.
  for (const auto& [token, value] : replacements_) set.tokens.insert(set.tokens.end(), token);
  return set;
}

void TokenReplacer::begin() { result_.clear(); }

void TokenReplacer::token(std::u16string_view token) {
  const auto found = replacements_.find(token);
  result_ += found != replacements_.end() ? std::u16string_view(found->second) : token;
}

void TokenReplacer::text(std::u16string_view text) { result_ += text; }

void TokenReplacer::end() {}

std::u16string replace_token(std::u16string_view text, std::string_view value) {
  TokenReplacer replacer;
  replacer.add_replacement(u"{0}", Common::widen(value));
  analyze_tokens(text, replacer.token_set(), replacer);
  return replacer.result();
}

}  // namespace Core
