// SPDX-License-Identifier: Apache-2.0
#pragma once
// Time spans as hours:minutes:seconds[.milliseconds], without leading zeros.

#include <cstdint>
#include <memory>
#include <string>

namespace TextFormat {

class TimeSpanFormat {
 public:
  virtual ~TimeSpanFormat() = default;
  virtual std::u16string format(std::uint32_t milliseconds, bool with_milliseconds) const = 0;
};

std::unique_ptr<TimeSpanFormat> make_time_span_format();

}  // namespace TextFormat
