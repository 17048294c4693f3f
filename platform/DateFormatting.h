// SPDX-License-Identifier: Apache-2.0
#pragma once
// Dates and times through a pattern, by the rules of the Windows date and
// time formatting functions, with the names (days, months, eras, day halves)
// of the given locale.
//
// Date pattern: d, dd (day), ddd, dddd (day name), M, MM (month), MMM, MMMM
// (month name; the genitive form when the pattern has a day number), y, yy
// (year in the century), yyyy (full year), g, gg (era). Time pattern: h, hh
// (12-hour), H, HH (24-hour), m, mm, s, ss, t (first character of the day
// half), tt (day half). Text in single quotes is literal, '' is one quote;
// every other character is copied.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

// The fields of a Windows SYSTEMTIME record.
struct SystemTime {
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day_of_week = 0;  // not read: the day name follows the date
  std::uint16_t day = 0;
  std::uint16_t hour = 0;
  std::uint16_t minute = 0;
  std::uint16_t second = 0;
  std::uint16_t milliseconds = 0;
};

// nullopt when the date (years 1601 to 30827) or the time of day is not
// valid, or the locale's names cannot be read.
std::optional<std::u16string> format_date(const std::string& locale_id, const SystemTime& time,
                                          std::u16string_view pattern);
std::optional<std::u16string> format_time(const std::string& locale_id, const SystemTime& time,
                                          std::u16string_view pattern);

}  // namespace Platform
