// SPDX-License-Identifier: Apache-2.0
#include "textformat/TimeFormat.h"

#include "platform/DateFormatting.h"
#include "platform/RegionalSettings.h"

namespace Common {
namespace {

// Formats calendar fields as date text, time text or both through the platform's regional
// settings. Each call looks up the locale, then the kind decides which part methods run. These
// read their pattern when it is still empty, and pass it on with the value converted here. The
// initializer is positional, so day_of_week must stay between month and day.
Platform::SystemTime system_time(const TextFormat::TimeValue& value) {
  return {value.year, value.month,  value.day_of_week, value.day,
          value.hour, value.minute, value.second,      value.milliseconds};
}

}  // namespace

class TimeFormatWin final : public TimeFormat {
 public:
  TimeFormatWin(TimeStyle style, TimeKind kind) : style_(style), kind_(kind) {}

  std::u16string format(const TextFormat::TimeValue& value) override {
    // Like the thread locale, the locale is looked up at every call.
    const std::string locale = Platform::user_locale_id(Platform::LocaleCategory::kTimes);
    switch (kind_) {
      case TimeKind::kDate:
        return date_part(locale, value);
      case TimeKind::kTime:
        return time_part(locale, value);
      default:
        return date_part(locale, value) + u' ' + time_part(locale, value);
    }
  }

 private:
  std::u16string date_part(const std::string& locale, const TextFormat::TimeValue& value) {
    // An empty pattern doubles as the mark for "not read yet", so a failed read is tried again at
    // the next call, while a pattern once read stays even if the locale differs later.
    if (date_pattern_.empty()) {
      const auto item = style_ == TimeStyle::kShort ? Platform::LocaleItem::kShortDate
                                                    : Platform::LocaleItem::kLongDate;
      date_pattern_ = Platform::locale_info(locale, item).value_or(std::u16string());
    }
    // Tested after the read, so even an invalid value fills the cached pattern.
    if (date_pattern_.empty() || !value.valid) return {};
    return Platform::format_date(locale, system_time(value), date_pattern_)
        .value_or(std::u16string());
  }

  std::u16string time_part(const std::string& locale, const TextFormat::TimeValue& value) {
    // Filled separately from the date pattern, so a formatter for one kind reads only what it
    // needs.
    if (time_pattern_.empty()) {
      time_pattern_ = Platform::locale_info(locale, Platform::LocaleItem::kTimeFormat)
                          .value_or(std::u16string());
    }
    if (time_pattern_.empty() || !value.valid) return {};
    return Platform::format_time(locale, system_time(value), time_pattern_)
        .value_or(std::u16string());
  }

  TimeStyle style_;
  TimeKind kind_;
  std::u16string date_pattern_;  // read on first use
  std::u16string time_pattern_;  // read on first use
};

std::unique_ptr<TimeFormat> make_time_format(TimeStyle style, TimeKind kind) {
  return std::make_unique<TimeFormatWin>(style, kind);
}

}  // namespace Common
