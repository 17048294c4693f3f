// SPDX-License-Identifier: Apache-2.0
#include "textformat/ChoiceSubformat.h"

#include <cstdint>
#include <limits>
#include <optional>

#include "textformat/MessageFormat.h"
#include "textformat/NumberText.h"

namespace TextFormat {

namespace {

// Splits a style into clauses in one pass over its characters and hands each finished clause to
// the virtual test_clause. The first clause that yields text ends the reading. ConcordSubformat
// shares this reader and replaces only the test, so a change to the splitting affects plural forms
// as well.
constexpr char16_t kLessOrEqual = u'\u2264';
constexpr auto kMaxSigned = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// The part of the clause now being filled. It moves forward only, from limit through operators to
// text, and returns to the limit at the bar that ends a clause.
enum class Part { kLimit, kOperators, kText };

std::u16string& part_of(ChoiceClause& clause, Part part) {
  switch (part) {
    case Part::kLimit: return clause.limit;
    case Part::kOperators: return clause.operators;
    default: return clause.text;
  }
}

// An optional "-" and a magnitude below 2^63.
std::optional<std::int64_t> read_limit(std::u16string_view text) {
  const bool negative = !text.empty() && text.front() == u'-';
  if (negative) text.remove_prefix(1);
  const std::optional<std::uint64_t> magnitude = parse_number_text(text);
  // Capping the magnitude at 2^63 - 1 keeps both the cast and the negation within range.
  if (!magnitude || *magnitude > kMaxSigned) return std::nullopt;
  const auto value = static_cast<std::int64_t>(*magnitude);
  return negative ? -value : value;
}

template <typename T>
std::optional<int> compare(T limit, T argument) {
  if (limit < argument) return -1;
  if (limit == argument) return 0;
  if (limit > argument) return 1;
  return std::nullopt;  // a NaN argument matches no operator
}

// -1 when the limit is below the argument, 0 when equal, 1 when above.
std::optional<int> compare_limit(std::int64_t limit, const MessageArgument& argument) {
  switch (argument.kind()) {
    case MessageArgument::kReal:
      return compare(static_cast<double>(limit), argument.real());
    case MessageArgument::kSigned:
      return compare(limit, argument.signed_value());
    case MessageArgument::kUnsigned:
      // Such a value is above every limit that can be read, and the cast below would not keep it.
      if (argument.unsigned_value() > kMaxSigned) return -1;
      return compare(limit, static_cast<std::int64_t>(argument.unsigned_value()));
    case MessageArgument::kString:
      return compare(limit, static_cast<std::int64_t>(argument.string().size()));
    default:
      return std::nullopt;
  }
}

}  // namespace

void ChoiceSubformat::format(std::u16string& output, const MessageArgument& argument,
                             const PlaceholderFields& fields) {
  read_style(output, argument, fields.style);
}

void ChoiceSubformat::read_style(std::u16string& output, const MessageArgument& argument,
                                 std::u16string_view style) {
  // Relies on the order of the kinds: those after kString are the ones a clause cannot be compared
  // with.
  if (argument.kind() > MessageArgument::kString) return;
  ChoiceClause clause;
  Part part = Part::kLimit;
  bool quoted = false;
  std::u16string result;
  for (const char16_t c : style) {
    // The mark itself is dropped. Quoted characters skip the switch, so '|' in quotes is plain
    // text; a quote after the operators starts the text.
    if (c == kQuoteMark) {
      quoted = !quoted;
      if (part == Part::kOperators) part = Part::kText;
      continue;
    }
    if (quoted) {
      part_of(clause, part) += c;
      continue;
    }
    switch (c) {
      case u' ':
        // Blanks before or within a limit are skipped, while one after the operators starts the
        // text and is kept: "1# one" gives " one".
        if (part == Part::kLimit) continue;
        part = Part::kText;
        break;
      case u'#':
      case u'>':
      case kLessOrEqual:
        if (part != Part::kText) part = Part::kOperators;
        break;
      case u'<':
        // Unlike the other operators, "<" counts only directly after the limit: "1<#x" has two
        // operators, but "1#<x" has the text "<x".
        if (part == Part::kOperators) part = Part::kText;
        else if (part == Part::kLimit) part = Part::kOperators;
        break;
      case u'|':
        if (part == Part::kLimit) break;
        result.clear();
        test_clause(result, argument, clause);
        if (!result.empty()) {
          output += result;
          return;
        }
        clause = ChoiceClause{};
        part = Part::kLimit;
        continue;
      default:
        if (part == Part::kOperators) part = Part::kText;
        break;
    }
    part_of(clause, part) += c;
  }
  // The last clause has no bar after it, so it is tested here.
  test_clause(output, argument, clause);
}

void ChoiceSubformat::test_clause(std::u16string& output, const MessageArgument& argument,
                                  const ChoiceClause& clause) {
  const std::optional<std::int64_t> limit = read_limit(clause.limit);
  if (!limit) return;
  const std::optional<int> order = compare_limit(*limit, argument);
  if (!order) return;
  // One matching operator is enough: for "1<#many" the arguments 1 and 2 both give "many", and 0
  // gives nothing.
  for (const char16_t op : clause.operators) {
    const bool applies = ((op == u'#' || op == kLessOrEqual) && *order == 0) ||
                         (op == u'<' && *order == -1) || (op == u'>' && *order == 1);
    if (applies) {
      output += clause.text;
      return;
    }
  }
}

}  // namespace TextFormat
