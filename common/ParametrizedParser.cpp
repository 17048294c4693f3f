// SPDX-License-Identifier: Apache-2.0
#include "common/ParametrizedParser.h"

#include "common/Error.h"
#include "common/SiteTag.h"
#include "common/Widen.h"
#include "messages/Messages.h"
#include "platform/CaseMapping.h"

namespace Common::ParametrizedParser {

namespace {

// Turns one token into a call on the handler: strip removes the prefix, split looks for a
// separator, and the keyword sets decide whether the result is allowed. The parser works on its
// own clones of the three sets, so the builders may change or go away after make_parser. It keeps
// no state between calls; the position lives in the token enumerator.
constexpr std::uint32_t kUnit = 0x0C000011;

Error parse_error(std::uint32_t site) {
  return Error(site_tag(kUnit, site), kParseCommandLineError, TextFormat::Msg::kFailedToParseCommandLine.text());
}

class Parser final : public CommandLineParser {
 public:
  Parser(const Prefixes& prefixes, const ValueSeparators& separators, const Keywords& keywords)
      : prefixes_(prefixes.clone()), separators_(separators.clone()), keywords_(keywords.clone()) {}

  // The separator decides between parameter and flag, not the keyword sets: a known flag written
  // with a separator is looked up as a parameter and may fail. Handlers get the keyword as typed,
  // not in normalized form.
  void parse(TokenEnumerator& tokens, CommandLineArgumentHandler& handler) const override {
    const std::u16string token = tokens.current();
    std::u16string rest;
    if (!prefixes_->strip(token, rest)) {
      handler.on_argument(token);
    } else if (std::u16string key, value; separators_->split(rest, key, value)) {
      if (!keywords_->is_parameter(key)) throw parse_error(1);
      handler.on_parameter(key, value);
    } else {
      if (!keywords_->is_flag(rest)) throw parse_error(2);
      handler.on_flag(rest);
    }
    // Comes last, so an exception from the handler also leaves the token current.
    tokens.advance();
  }

  bool is_case_sensitive() const override { return keywords_->is_case_sensitive(); }

 private:
  std::unique_ptr<Prefixes> prefixes_;
  std::unique_ptr<ValueSeparators> separators_;
  std::unique_ptr<Keywords> keywords_;
};

}  // namespace

PrefixBuilder& PrefixBuilder::add(std::string_view prefix) {
  insert(widen(prefix));
  return *this;
}

// Going from the greatest down also tries a longer prefix before a shorter one that begins it:
// with "-" and "--", the token "--all" gives "all", not "-all".
bool PrefixBuilder::strip(std::u16string_view token, std::u16string& rest) const {
  for (auto prefix = items().rbegin(); prefix != items().rend(); ++prefix) {
    if (token.starts_with(*prefix)) {
      rest = token.substr(prefix->size());
      return true;
    }
  }
  return false;
}

std::unique_ptr<Prefixes> PrefixBuilder::clone() const { return std::make_unique<PrefixBuilder>(*this); }

ValueSeparatorBuilder& ValueSeparatorBuilder::add(std::string_view separator) {
  insert(widen(separator));
  return *this;
}

// The order of the separators counts, not their place in the text: with "=" and ":", "a:b=c"
// splits into "a:b" and "c". A separator at the end gives an empty value.
bool ValueSeparatorBuilder::split(std::u16string_view text, std::u16string& key, std::u16string& value) const {
  for (auto separator = items().rbegin(); separator != items().rend(); ++separator) {
    const std::size_t at = text.find(*separator);
    if (at == std::u16string_view::npos) continue;
    key = text.substr(0, at);
    value = text.substr(at + separator->size());
    return true;
  }
  return false;
}

std::unique_ptr<ValueSeparators> ValueSeparatorBuilder::clone() const {
  return std::make_unique<ValueSeparatorBuilder>(*this);
}

std::u16string CaseInsensitiveKeywordTraits::normalize(std::u16string_view keyword) {
  std::u16string lowered;
  if (Platform::lower_case(keyword, lowered)) return lowered;
  return std::u16string(keyword);
}

std::unique_ptr<CommandLineParser> make_parser(const Prefixes& prefixes, const ValueSeparators& separators,
                                               const Keywords& keywords) {
  return std::make_unique<Parser>(prefixes, separators, keywords);
}

}  // namespace Common::ParametrizedParser
