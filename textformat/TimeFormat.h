// SPDX-License-Identifier: Apache-2.0
#pragma once
// Dates and times in the user's locale form. A formatter reads its date and
// time patterns from the regional settings on first use and keeps them, so a
// changed setting reaches only formatters made later.

#include <cstdint>
#include <memory>
#include <string>

#include "textformat/TimeValue.h"

namespace Common {

// Short uses the locale's short date; every other style its long date. The
// time of day is the same for every style.
enum class TimeStyle : std::uint32_t {
  kShort = 0,
  kLong = 2,
  kFull = 3,
};

enum class TimeKind : std::uint32_t {
  kDate = 0,
  kTime = 1,
  kDateAndTime = 2,  // date, one blank, time (the blank also when a part is empty)
};

class TimeFormat {
 public:
  virtual ~TimeFormat() = default;
  // An invalid time value gives empty parts; a failed system format too.
  virtual std::u16string format(const TextFormat::TimeValue& value) = 0;
};

std::unique_ptr<TimeFormat> make_time_format(TimeStyle style, TimeKind kind);

}  // namespace Common
