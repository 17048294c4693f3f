// SPDX-License-Identifier: Apache-2.0
#include "core/TokenScanner.h"

#include "common/Error.h"
#include "common/SiteTag.h"
#include "messages/Messages.h"

namespace Core {

namespace {
// Splits a text by moving position_ while pending_start_ marks where unreported plain text begins.
// Each step either reports a match, preceded by the pending run, or lengthens that run by one
// unit.
constexpr std::uint32_t kUnit = 0xC0000001;
}  // namespace

TokenScanner::TokenScanner(std::u16string_view text, const TokenList& tokens, TokenAnalyzer& receiver)
    : text_(text), tokens_(tokens), receiver_(receiver) {
  using TextFormat::Msg::kEmptyTokenList;
  using TextFormat::Msg::kEmptyTokensNotAllowed;
  if (tokens_.empty()) {
    throw Common::Error(Common::site_tag(kUnit, 1), kEmptyTokenListError, kEmptyTokenList.text());
  }
  // The empty string sorts first; it would match everywhere without moving.
  if (tokens_.begin()->empty()) {
    throw Common::Error(Common::site_tag(kUnit, 2), kEmptyTokenError, kEmptyTokensNotAllowed.text());
  }
}

// The result points into tokens_, which does not change after construction.
const std::u16string* TokenScanner::match_at_position() const {
  const std::u16string_view rest = std::u16string_view(text_).substr(position_);
  for (auto it = tokens_.rbegin(); it != tokens_.rend(); ++it) {
    if (rest.starts_with(*it)) return &*it;
  }
  return nullptr;
}

void TokenScanner::flush_pending() {
  receiver_.text(std::u16string_view(text_).substr(pending_start_, position_ - pending_start_));
}

void TokenScanner::step() {
  if (done()) return;
  if (const std::u16string* token = match_at_position()) {
    // Must come before position_ moves, since the run ends there. A token at the start or right
    // after another yields an empty run.
    flush_pending();
    receiver_.token(*token);
    position_ += token->size();
    pending_start_ = position_;
  } else {
    ++position_;
  }
  // With the token {0}, a{0}b gives text a, token {0}, then text b from here; a text ending in a
  // token gives an empty last run.
  if (done()) flush_pending();
}

}  // namespace Core
