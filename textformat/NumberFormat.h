// SPDX-License-Identifier: Apache-2.0
#pragma once
// Numbers in the user's locale form: separators, grouping, negative order
// and default fraction digits come from the regional settings, read once per
// process. When those settings cannot be read or are unusable, every format
// gives an empty text.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/RegionalSettings.h"

namespace TextFormat {

class NumberFormat {
 public:
  virtual ~NumberFormat() = default;
  virtual std::u16string format_unsigned(std::uint64_t value) const = 0;
  virtual std::u16string format_signed(std::int64_t value) const = 0;
  // A whole number is written without decimals, whatever the fraction digits.
  virtual std::u16string format_real(double value) const = 0;
  // Digits after the decimal separator for later format_real calls; -1 means
  // the locale's default.
  virtual void set_fraction_digits(std::int32_t digits) = 0;
};

// A new formatter with the locale's default fraction digits.
std::unique_ptr<NumberFormat> make_number_format();

// Where the formatters read the number items of the user's locale:
// Platform::locale_info, unless another source is set before the first
// format (as tests of unusable settings do).
using LocaleItemSource = std::optional<std::u16string> (*)(const std::string& locale_id,
                                                           Platform::LocaleItem item);
void set_number_settings_source(LocaleItemSource source);

// The C library's "%.9f" form of value: nine digits after a "." whatever the
// locale, no grouping; "inf", "-inf" or "nan" for those values.
std::u16string fixed_point_text(double value);

}  // namespace TextFormat
