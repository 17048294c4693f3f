// SPDX-License-Identifier: Apache-2.0
#pragma once
// A point in time as calendar fields, in the order of a Windows SYSTEMTIME
// record. An invalid time value formats to nothing.

#include <cstdint>

namespace TextFormat {

struct TimeValue {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day_of_week = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
  bool valid = false;
};

}  // namespace TextFormat
