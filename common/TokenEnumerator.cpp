// SPDX-License-Identifier: Apache-2.0
#include "common/TokenEnumerator.h"

#include <vector>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "messages/Messages.h"

namespace Common {

namespace {

// Walks a private copy of a token range with a bounds-checked cursor: has_current compares the
// position with the end, and both current and advance throw through no_data when nothing is left.
constexpr std::uint32_t kUnit = 0x0C000010;

class TokenEnumeratorImpl final : public TokenEnumerator {
 public:
  TokenEnumeratorImpl(const char16_t* const* first, const char16_t* const* last)
      : tokens_(first, last), position_(tokens_.begin()) {}

  bool has_current() const override { return position_ != tokens_.end(); }

  std::u16string current() const override {
    if (!has_current()) throw no_data(1);
    return *position_;
  }

  void advance() override {
    if (!has_current()) throw no_data(2);
    ++position_;
  }

 private:
  // site tells the two callers apart in the error's tag: 1 for current, 2 for advance.
  static Error no_data(std::uint32_t site) {
    return Error(site_tag(kUnit, site), kNoDataError, TextFormat::Msg::kNoDataAvailable.text());
  }

  // Declared before position_, as members are initialised in this order and position_ starts from
  // tokens_.begin().
  std::vector<std::u16string> tokens_;
  std::vector<std::u16string>::const_iterator position_;
};

}  // namespace

std::unique_ptr<TokenEnumerator> make_token_enumerator(const char16_t* const* first,
                                                       const char16_t* const* last) {
  return std::make_unique<TokenEnumeratorImpl>(first, last);
}

}  // namespace Common
