// SPDX-License-Identifier: Apache-2.0
#pragma once
// Data sizes: a number in the user's locale form followed by a unit text of
// the message catalog (each unit text carries its own leading blank).

#include <cstdint>
#include <memory>
#include <string>

namespace TextFormat {

enum class SizeUnit : std::uint32_t {
  kBytes = 0,
  kKilobytes = 1,
  kMegabytes = 2,
  kGigabytes = 3,
  kTerabytes = 4,
};

inline constexpr std::uint32_t kSizeUnitCount = 5;

class SizeFormat {
 public:
  virtual ~SizeFormat() = default;
  // Bytes in one unit: 1, 1024, 1024^2, 1024^3, 1024^4.
  virtual double unit_factor(SizeUnit unit) const = 0;
  virtual const char16_t* unit_text(SizeUnit unit) const = 0;
  // The smallest unit in which the value is at most 999; TB beyond that and
  // for a value that is not a number.
  virtual SizeUnit auto_unit(double bytes) const = 0;
  // 0 from 1000 up, 1 from 100, 2 from 10, else 3.
  virtual std::int32_t fraction_digits_for(double value) const = 0;
  virtual std::u16string format_with_digits(double bytes, SizeUnit unit, std::int32_t digits) = 0;
  virtual std::u16string format_auto_with_digits(double bytes, std::int32_t digits) = 0;
  // The digits follow the size of the scaled value (fraction_digits_for).
  virtual std::u16string format_in_unit(double bytes, SizeUnit unit) = 0;
  virtual std::u16string format_auto(double bytes) = 0;
};

std::unique_ptr<SizeFormat> make_size_format();

// The catalog's unit texts, indexed by unit; filled once from the catalog on
// first use (after loading it if that has not happened yet).
const char16_t* size_unit_text(SizeUnit unit);

}  // namespace TextFormat
