// SPDX-License-Identifier: Apache-2.0
#include "textformat/NumberFormat.h"

#include <charconv>
#include <cmath>
#include "common/Widen.h"
#include "platform/NumberFormatting.h"
#include "platform/RegionalSettings.h"
#include "textformat/NumberText.h"

namespace TextFormat {
namespace {

// Turns integers and reals into the user's locale form. The first formatter made reads the
// regional settings into one process-wide record, and later formatters point at that same record.
// A value first becomes plain locale-independent digits, which then go with the settings to
// Platform::format_number. If the record was judged unusable, the result is empty text rather than
// an error.
constexpr std::int32_t kLocaleDefaultDigits = -1;
constexpr std::uint32_t kNegativeOrderCount = 5;
constexpr std::size_t kNativeDigitCount = 10;

LocaleItemSource number_settings_source = &Platform::locale_info;

// The user's number settings, read once for the whole process.
struct NumberSettings {
  bool valid = false;
  std::uint32_t grouping = 0;
  std::uint32_t leading_zero = 0;
  std::u16string native_digits;
  std::u16string decimal_separator;
  std::u16string thousand_separator;
  std::uint32_t fraction_digits = 0;
  std::u16string negative_sign;
  std::uint32_t negative_order = 0;
};

// Group strings other than these two, including the empty text of a failed read, give 0. That
// alone does not make the settings invalid.
std::uint32_t grouping_size(const std::u16string& grouping) {
  if (grouping == u"3;0") return 3;
  if (grouping == u"2;0") return 2;
  return 0;
}

NumberSettings read_number_settings() {
  const std::string locale = Platform::user_locale_id(Platform::LocaleCategory::kNumbers);
  bool read_all = true;
  // A failed item clears read_all and reads as empty text, so the remaining items are still read
  // and validity is decided once at the end.
  auto text = [&](Platform::LocaleItem item) {
    std::optional<std::u16string> value = number_settings_source(locale, item);
    if (!value) read_all = false;
    return value.value_or(std::u16string());
  };
  // The limit is tested because the cast would wrap 4294967296 to 0, which would then pass as a
  // real setting. Unparsable text also gives 0 but clears read_all.
  auto number = [&](Platform::LocaleItem item) {
    const std::optional<std::uint64_t> value = parse_number_text(text(item), 10);
    if (!value || *value > UINT32_MAX) read_all = false;
    return static_cast<std::uint32_t>(value.value_or(0));
  };

  using Platform::LocaleItem;
  NumberSettings settings;
  settings.grouping = grouping_size(text(LocaleItem::kGrouping));
  settings.leading_zero = number(LocaleItem::kLeadingZero);
  settings.native_digits = text(LocaleItem::kNativeDigits);
  settings.decimal_separator = text(LocaleItem::kDecimalSeparator);
  settings.thousand_separator = text(LocaleItem::kThousandSeparator);
  settings.fraction_digits = number(LocaleItem::kFractionDigits);
  settings.negative_sign = text(LocaleItem::kNegativeSign);
  settings.negative_order = number(LocaleItem::kNegativeOrder);
  // The thousands separator may be empty, but the negative sign and decimal separator may not.
  settings.valid = read_all && settings.negative_order < kNegativeOrderCount &&
                   !settings.negative_sign.empty() && !settings.decimal_separator.empty() &&
                   settings.native_digits.size() == kNativeDigitCount;
  return settings;
}

const NumberSettings& number_settings() {
  // The local static is initialised once, even when threads arrive together, and lives until the
  // process ends, so formatters can hold a bare pointer to it.
  static const NumberSettings settings = read_number_settings();
  return settings;
}

}  // namespace

// Has no effect once a formatter has been constructed, because the constructor already reads and
// caches the settings.
void set_number_settings_source(LocaleItemSource source) { number_settings_source = source; }

class NumberFormatWin final : public NumberFormat {
 public:
  NumberFormatWin() : settings_(&number_settings()) {}

  std::u16string format_unsigned(std::uint64_t value) const override {
    return format_text(Common::widen(std::to_string(value)), 0);
  }

  std::u16string format_signed(std::int64_t value) const override {
    return format_text(Common::widen(std::to_string(value)), 0);
  }

  std::u16string format_real(double value) const override {
    // Any negative count, not just -1, selects the locale's default.
    std::int32_t digits = fraction_digits_ >= 0
                              ? fraction_digits_
                              : static_cast<std::int32_t>(settings_->fraction_digits);
    // With two digits set, 3.0 still drops its decimals while 2.5 keeps both. Infinity and NaN
    // leave a NaN remainder, which compares unequal to 0, so their digit count stays.
    if (std::fmod(value, 1.0) == 0.0) digits = 0;
    return format_text(fixed_point_text(value), digits);
  }

  void set_fraction_digits(std::int32_t digits) override { fraction_digits_ = digits; }

 private:
  std::u16string format_text(const std::u16string& number, std::int32_t digits) const {
    if (!settings_->valid) return {};
    Platform::NumberFormatRecord record;
    record.fraction_digits = static_cast<std::uint32_t>(digits);
    record.leading_zero = settings_->leading_zero;
    record.grouping = settings_->grouping;
    record.decimal_separator = settings_->decimal_separator;
    record.thousand_separator = settings_->thousand_separator;
    record.negative_order = settings_->negative_order;
    record.negative_sign = settings_->negative_sign;
    return Platform::format_number(number, record).value_or(std::u16string());
  }

  const NumberSettings* settings_;
  std::int32_t fraction_digits_ = kLocaleDefaultDigits;
};

std::unique_ptr<NumberFormat> make_number_format() { return std::make_unique<NumberFormatWin>(); }

std::u16string fixed_point_text(double value) {
  // Large enough for every double (at most 309 integer digits), so the text
  // is never cut; to_chars ignores the C locale, so the point is always ".".
  char buffer[400];
  // The longest text is a sign, 309 digits, the point and nine decimals: 320 characters, within
  // the 400.
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 9);
  if (error != std::errc()) return {};
  return Common::widen(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

}  // namespace TextFormat
