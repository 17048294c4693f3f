// SPDX-License-Identifier: Apache-2.0
#include "textformat/TimeSpanFormat.h"

#include "common/Widen.h"

namespace TextFormat {

// Splits a millisecond count into clock-like text.
class TimeSpanFormatImpl final : public TimeSpanFormat {
 public:
  std::u16string format(std::uint32_t milliseconds, bool with_milliseconds) const override {
    const std::uint32_t hours = milliseconds / 3600000;
    // Each remainder drops the larger units before the division: 3725000 gives 1 hour, then 125000
    // / 60000 = 2 minutes and 5000 / 1000 = 5 seconds, so "1:2:5". Hours are not split into days.
    const std::uint32_t minutes = milliseconds % 3600000 / 60000;
    const std::uint32_t seconds = milliseconds % 60000 / 1000;
    std::string text = std::to_string(hours) + ':' + std::to_string(minutes) + ':' +
                       std::to_string(seconds);
    if (with_milliseconds) text += '.' + std::to_string(milliseconds % 1000);
    return Common::widen(text);
  }
};

std::unique_ptr<TimeSpanFormat> make_time_span_format() {
  return std::make_unique<TimeSpanFormatImpl>();
}

}  // namespace TextFormat
