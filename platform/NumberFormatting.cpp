// SPDX-License-Identifier: Apache-2.0
#include "platform/NumberFormatting.h"

#include <algorithm>
#include <vector>

namespace Platform {
namespace {

// Formats a decimal text by working on its characters, so no digits are lost to a binary number
// type. format_number checks the record first, because the later steps rely on its ranges, then
// parses, rounds, groups the whole part and adds the sign last. The whole part carries no leading
// zeros, and an empty one stands for zero until the end.
constexpr std::uint32_t kMaxFractionDigits = 9;
constexpr std::uint32_t kMaxNegativeOrder = 4;

struct DecimalText {
  bool negative = false;
  std::u16string whole;     // without leading zeros; empty for zero
  std::u16string fraction;
};

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::optional<DecimalText> read_decimal(std::u16string_view number) {
  DecimalText text;
  if (!number.empty() && number.front() == u'-') {
    text.negative = true;
    number.remove_prefix(1);
  }
  // Splits at the first point; a second one lands in the fraction and fails the digit check. ".5"
  // and "5." pass, while "." and "-" have no digit and do not.
  const std::size_t point = number.find(u'.');
  const std::u16string_view whole = number.substr(0, point);
  const std::u16string_view fraction =
      point == std::u16string_view::npos ? std::u16string_view{} : number.substr(point + 1);
  if (whole.empty() && fraction.empty()) return std::nullopt;
  for (std::u16string_view part : {whole, fraction}) {
    for (char16_t c : part) {
      if (!is_digit(c)) return std::nullopt;
    }
  }
  const std::size_t first = whole.find_first_not_of(u'0');
  if (first != std::u16string_view::npos) text.whole = whole.substr(first);
  text.fraction = fraction;
  return text;
}

// Adds one unit in the last place of digits; true when it carries out.
bool increment(std::u16string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != u'9') {
      ++*it;
      return false;
    }
    *it = u'0';
  }
  // Reached when the digits were all nines, now zeros, or when there were none, so an empty text
  // passes the carry on.
  return true;
}

// The first dropped digit decides alone. With two digits, 9.995 turns 99 into 00, the carry turns
// 9 into 0, and the inserted 1 gives 10.00. With none, 0.5 carries through two empty texts and
// becomes 1.
void round_fraction(DecimalText& text, std::uint32_t digits) {
  if (text.fraction.size() > digits) {
    const bool up = text.fraction[digits] >= u'5';
    text.fraction.resize(digits);
    if (up && increment(text.fraction) && increment(text.whole)) text.whole.insert(0, 1, u'1');
  }
  text.fraction.resize(digits, u'0');
}

bool is_zero(const DecimalText& text) {
  return text.whole.empty() && text.fraction.find_first_not_of(u'0') == std::u16string::npos;
}

// The group sizes, least significant first, and whether the last repeats.
struct Groups {
  std::vector<std::size_t> sizes;
  bool repeat_last = true;
};

Groups group_sizes(std::uint32_t grouping) {
  Groups groups;
  for (const char c : std::to_string(grouping)) {
    groups.sizes.push_back(static_cast<std::size_t>(c - '0'));
  }
  // A grouping of 0 ends with no sizes at all, which grouped takes as no grouping.
  if (groups.sizes.back() == 0) {
    groups.sizes.pop_back();
    groups.repeat_last = false;
  }
  return groups;
}

std::u16string grouped(const std::u16string& whole, std::uint32_t grouping,
                       const std::u16string& separator) {
  const Groups groups = group_sizes(grouping);
  if (groups.sizes.empty()) return whole;
  std::vector<std::u16string_view> pieces;  // from the right
  std::u16string_view rest = whole;
  std::size_t index = 0;
  while (!rest.empty()) {
    if (index >= groups.sizes.size() && !groups.repeat_last) break;
    const std::size_t size = groups.sizes[std::min(index, groups.sizes.size() - 1)];
    // Equal sizes stop too, so no separator ends up in front: 123 stays whole, and 1234567 with
    // grouping 32 splits off 567 and 34, giving 12,34,567.
    if (size >= rest.size()) break;
    pieces.push_back(rest.substr(rest.size() - size));
    rest.remove_suffix(size);
    ++index;
  }
  std::u16string result(rest);
  for (auto it = pieces.rbegin(); it != pieces.rend(); ++it) {
    result += separator;
    result += *it;
  }
  return result;
}

bool is_valid(const NumberFormatRecord& format) {
  return format.fraction_digits <= kMaxFractionDigits &&
         format.negative_order <= kMaxNegativeOrder &&
         (format.grouping <= 9 || format.grouping == 32);
}

}  // namespace

std::optional<std::u16string> format_number(std::u16string_view number,
                                            const NumberFormatRecord& format) {
  if (!is_valid(format)) return std::nullopt;
  std::optional<DecimalText> text = read_decimal(number);
  if (!text) return std::nullopt;
  round_fraction(*text, format.fraction_digits);
  // A value that rounds to zero shows no sign.
  const bool negative = text->negative && !is_zero(*text);

  std::u16string magnitude = grouped(text->whole, format.grouping, format.thousand_separator);
  // Without fraction digits a zero is written even when leading_zero is 0, since the result would
  // otherwise be empty.
  if (magnitude.empty() && (format.leading_zero != 0 || format.fraction_digits == 0)) {
    magnitude = u"0";
  }
  if (format.fraction_digits > 0) magnitude += format.decimal_separator + text->fraction;
  if (!negative) return magnitude;

  const std::u16string& sign = format.negative_sign;
  // Order 0 shows parentheses in place of the sign; order 1 takes the default branch.
  switch (format.negative_order) {
    case 0:
      return u"(" + magnitude + u")";
    case 2:
      return sign + u" " + magnitude;
    case 3:
      return magnitude + sign;
    case 4:
      return magnitude + u" " + sign;
    default:
      return sign + magnitude;
  }
}

}  // namespace Platform
