// SPDX-License-Identifier: Apache-2.0
#pragma once
// Number texts in a locale's form, by the rules of the Windows number
// formatting function: rounding to the fraction digits (half away from zero),
// the leading zero, digit grouping, separators and the five negative orders.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

struct NumberFormatRecord {
  std::uint32_t fraction_digits = 0;  // 0 to 9
  std::uint32_t leading_zero = 1;     // 0: ".5", 1: "0.5"
  // Group sizes from the right as decimal digits: 3 gives 123,456,789 and
  // 32 gives 12,34,56,789; the last size repeats unless it is 0. 0 means no
  // grouping.
  std::uint32_t grouping = 3;
  std::u16string decimal_separator = u".";
  std::u16string thousand_separator = u",";
  std::uint32_t negative_order = 1;  // 0 to 4, as the LocaleItem kNegativeOrder
  // Windows takes the sign from the locale of the call rather than the record.
  std::u16string negative_sign = u"-";
};

// Formats number, which may hold only the digits 0 to 9, at most one "."
// and a "-" in first place, and at least one digit. nullopt when the number
// or the record is not valid.
std::optional<std::u16string> format_number(std::u16string_view number,
                                            const NumberFormatRecord& format);

}  // namespace Platform
