// SPDX-License-Identifier: Apache-2.0
#pragma once
// The cursor that walks a text for analyze_tokens and reports plain text and
// token occurrences to a receiver, one match or one unit per step.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/NonCopyable.h"
#include "core/TokenAnalyzer.h"

namespace Core {

inline constexpr std::uint32_t kEmptyTokenError = 0x00E60001;
inline constexpr std::uint32_t kEmptyTokenListError = 0x00E60002;

class TokenScanner : private Common::NonCopyable {
 public:
  // Copies text and tokens. Throws Common::Error kEmptyTokenListError when
  // tokens is empty and kEmptyTokenError when it holds the empty string.
  TokenScanner(std::u16string_view text, const TokenList& tokens, TokenAnalyzer& receiver);

  bool done() const noexcept { return position_ >= text_.size(); }
  // Consumes the longest-first matching token at the position, or one unit;
  // at the end of the text it reports the pending plain text.
  void step();

 private:
  const std::u16string* match_at_position() const;
  void flush_pending();

  std::u16string text_;
  TokenList tokens_;
  TokenAnalyzer& receiver_;
  std::size_t position_ = 0;
  std::size_t pending_start_ = 0;
};

}  // namespace Core
