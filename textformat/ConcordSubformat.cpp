// SPDX-License-Identifier: Apache-2.0
#include "textformat/ConcordSubformat.h"

#include <cstdlib>
#include <optional>

#include "messages/Messages.h"
#include "textformat/NumberText.h"

namespace TextFormat {

namespace {

std::int32_t three_form_rule(std::int64_t value) {
  const std::int64_t n = (value < 0 ? -value : value) % 100;
  if (n >= 5 && n <= 20) return 2;
  if (n % 10 == 1) return 0;
  if (n % 10 >= 2 && n % 10 <= 4) return 1;
  return 2;
}

std::int32_t plural_form(const MessageArgument& argument) {
  // The rule is read at every use, as the catalog holds it.
  const bool two_forms = std::atoi(Msg::kPluralRule.text()) != 0;
  switch (argument.kind()) {
    case MessageArgument::kReal: {
      const double real = argument.real();
      if (two_forms) return real == 1.0 ? 0 : 1;
      // Only a real that is exactly a 32-bit integer has a counted form.
      if (!(real >= -2147483648.0 && real < 2147483648.0)) return 1;
      const auto whole = static_cast<std::int32_t>(real);
      if (whole != real) return 1;
      return three_form_rule(whole);
    }
    case MessageArgument::kSigned:
    case MessageArgument::kUnsigned: {
      const std::uint64_t bits = argument.kind() == MessageArgument::kSigned
                                     ? static_cast<std::uint64_t>(argument.signed_value())
                                     : argument.unsigned_value();
      if (two_forms) return bits == 1 ? 0 : 1;
      return three_form_rule(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    }
    default:
      return 0;
  }
}

}  // namespace

void ConcordSubformat::format(std::u16string& output, const MessageArgument& argument,
                              const PlaceholderFields& fields) {
  // Times and errors have no plural form to choose by.
  if (argument.kind() > MessageArgument::kString) return;
  form_ = plural_form(argument);
  // A fallback left by an earlier placeholder must not leak into this one.
  fallback_.clear();
  std::u16string chosen;
  read_style(chosen, argument, fields.style);
  output += chosen.empty() ? fallback_ : chosen;
}

void ConcordSubformat::test_clause(std::u16string& output, const MessageArgument&,
                                   const ChoiceClause& clause) {
  const std::optional<std::uint64_t> limit = parse_number_text(clause.limit);
  if (limit && *limit == static_cast<std::uint64_t>(form_)) {
    output += clause.text;
  } else {
    fallback_ = clause.text;
  }
}

}  // namespace TextFormat
