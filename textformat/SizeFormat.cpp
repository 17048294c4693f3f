// SPDX-License-Identifier: Apache-2.0
#include "textformat/SizeFormat.h"

#include <array>

#include "messages/Messages.h"
#include "textformat/NumberFormat.h"

namespace TextFormat {
namespace {

// Turns a byte count into a localized number followed by a unit text. Every formatting call ends
// in format_with_digits, which divides by the unit's factor and appends the catalog text; the
// other calls first settle the unit, the digits or both. Factors and texts are indexed by the
// SizeUnit value, so the enum and both tables must keep the same order.
constexpr std::array<double, kSizeUnitCount> kUnitFactors = {
    1.0, 1024.0, 1024.0 * 1024.0, 1024.0 * 1024.0 * 1024.0, 1024.0 * 1024.0 * 1024.0 * 1024.0};
constexpr double kLargestInUnit = 999.0;

// The result indexes five-entry arrays without a range check, so pass only the declared units.
std::size_t index_of(SizeUnit unit) { return static_cast<std::size_t>(unit); }

}  // namespace

const char16_t* size_unit_text(SizeUnit unit) {
  // The catalog slots are not in unit order. Built on first use, after every
  // entry has loaded the catalog, so it never copies an empty slot.
  static const std::array<const char16_t*, kSizeUnitCount> table = {
      Msg::kSizeBytes.text(), Msg::kSizeKB.text(), Msg::kSizeMB.text(), Msg::kSizeGB.text(),
      Msg::kSizeTB.text()};
  return table[index_of(unit)];
}

class SizeFormatImpl final : public SizeFormat {
 public:
  SizeFormatImpl() : numbers_(make_number_format()) {}

  double unit_factor(SizeUnit unit) const override { return kUnitFactors[index_of(unit)]; }

  const char16_t* unit_text(SizeUnit unit) const override { return size_unit_text(unit); }

  SizeUnit auto_unit(double bytes) const override {
    for (std::size_t unit = 0; unit + 1 < kSizeUnitCount; ++unit) {
      // The limit is 999 rather than 1023: 1000 bytes already move to KB, as 0.9765625 before
      // formatting. A negative count stops at bytes.
      if (bytes <= kLargestInUnit * kUnitFactors[unit]) return static_cast<SizeUnit>(unit);
    }
    return SizeUnit::kTerabytes;
  }

  std::int32_t fraction_digits_for(double value) const override {
    if (value >= 1000) return 0;
    if (value >= 100) return 1;
    if (value >= 10) return 2;
    return 3;
  }

  std::u16string format_with_digits(double bytes, SizeUnit unit, std::int32_t digits) override {
    numbers_->set_fraction_digits(digits);
    return numbers_->format_real(bytes / unit_factor(unit)) + unit_text(unit);
  }

  std::u16string format_auto_with_digits(double bytes, std::int32_t digits) override {
    return format_with_digits(bytes, auto_unit(bytes), digits);
  }

  std::u16string format_in_unit(double bytes, SizeUnit unit) override {
    // The digits depend on the scaled value, not on the byte count: 1536 bytes in KB is 1.5 and
    // gets three digits, in bytes it gets none.
    return format_with_digits(bytes, unit, fraction_digits_for(bytes / unit_factor(unit)));
  }

  std::u16string format_auto(double bytes) override {
    return format_in_unit(bytes, auto_unit(bytes));
  }

 private:
  std::unique_ptr<NumberFormat> numbers_;
};

std::unique_ptr<SizeFormat> make_size_format() { return std::make_unique<SizeFormatImpl>(); }

}  // namespace TextFormat
