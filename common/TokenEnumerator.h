// SPDX-License-Identifier: Apache-2.0
#pragma once
// A forward cursor over command-line arguments as UTF-16 strings. The
// arguments are copied when it is made; an empty argument is a token too.

#include <cstdint>
#include <memory>
#include <string>

#include "common/NonCopyable.h"

namespace Common {

inline constexpr std::uint32_t kNoDataError = 0xB;

class TokenEnumerator : private NonCopyable {
 public:
  virtual ~TokenEnumerator() = default;
  virtual bool has_current() const = 0;
  // A copy of the current token. Throws Common::Error kNoDataError past the
  // last token.
  virtual std::u16string current() const = 0;
  // Moves to the next token. Throws Common::Error kNoDataError past the last
  // token; the position stays at the end.
  virtual void advance() = 0;
};

// Enumerates the NUL-terminated strings first[0] ... last[-1].
std::unique_ptr<TokenEnumerator> make_token_enumerator(const char16_t* const* first,
                                                       const char16_t* const* last);

}  // namespace Common
