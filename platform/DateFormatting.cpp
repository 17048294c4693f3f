// SPDX-License-Identifier: Apache-2.0
#include "platform/DateFormatting.h"

#include <unicode/dtfmtsym.h>
#include <unicode/locid.h>

#include <memory>

#include "platform/UnicodeDataHook.h"

namespace Platform {
namespace {

constexpr std::uint16_t kFirstYear = 1601;
constexpr std::uint16_t kLastYear = 30827;

bool is_leap_year(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month indexes the table, so it must be 1 to 12. In is_valid_date the month checks come first
// and stop the evaluation before this call.
unsigned days_in_month(unsigned year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

bool is_valid_date(const SystemTime& time) {
  return time.year >= kFirstYear && time.year <= kLastYear && time.month >= 1 &&
         time.month <= 12 && time.day >= 1 && time.day <= days_in_month(time.year, time.month);
}

bool is_valid_time(const SystemTime& time) {
  return time.hour < 24 && time.minute < 60 && time.second < 60 && time.milliseconds < 1000;
}

// 0 for Sunday, by the Gregorian calendar.
unsigned day_of_week(const SystemTime& time) {
  // January and February count towards the year before, which puts the leap day at the end of the
  // counted year. For 29 February 2024 the year becomes 2023: 2023 + 505 - 20 + 5 + 3 + 29 = 2545,
  // and 2545 % 7 is 4, a Thursday.
  static constexpr unsigned kMonthOffset[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  unsigned year = time.year;
  if (time.month < 3) --year;
  return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[time.month - 1] + time.day) % 7;
}

// Pads with zeros but does not cut: 7 with two digits gives 07, and 30827 with four keeps its five
// digits.
std::u16string number_text(unsigned value, std::size_t min_digits) {
  std::u16string text;
  for (const char c : std::to_string(value)) text += static_cast<char16_t>(c);
  if (text.size() < min_digits) text.insert(0, min_digits - text.size(), u'0');
  return text;
}

std::u16string to_u16(const icu::UnicodeString& text) {
  // The length is passed because ICU does not promise a terminating NUL in this buffer.
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// An index outside the array gives an empty text, so a locale without such a name leaves a gap in
// the output instead of a read out of bounds.
std::u16string name_at(const icu::UnicodeString* names, std::int32_t count, std::int32_t index) {
  return index >= 0 && index < count ? to_u16(names[index]) : std::u16string();
}

// Walks a pattern: literal text goes to out, each run of one letter to field.
template <typename Field>
void expand_pattern(std::u16string_view pattern, std::u16string_view letters,
                    std::u16string& out, Field field) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    // This test has to come before the one for an opening quote, which would otherwise take the
    // pair as an empty quoted text and lose the quote.
    if (c == u'\'' && i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
      out += u'\'';
      i += 2;
      continue;
    }
    if (c == u'\'') {
      // Quoted text; a doubled quote inside stands for one quote.
      ++i;
      // In 'o''clock' the inner pair gives one quote and the last quote ends the text, so out
      // receives o'clock. Without a closing quote, the rest of the pattern is taken literally.
      while (i < pattern.size()) {
        if (pattern[i] == u'\'') {
          if (i + 1 < pattern.size() && pattern[i + 1] == u'\'') {
            out += u'\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        out += pattern[i++];
      }
      continue;
    }
    // Letters the caller did not list count as literal text, so an H in a date pattern is copied
    // as it stands.
    if (letters.find(c) == std::u16string_view::npos) {
      out += c;
      ++i;
      continue;
    }
    std::size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == c) ++count;
    field(c, count);
    i += count;
  }
}

// Uses the same walk as the formatting, so a quoted d is not mistaken for a field. Runs of three
// or more are weekday names and do not count.
bool has_day_number(std::u16string_view pattern) {
  bool found = false;
  std::u16string ignored;
  expand_pattern(pattern, u"d", ignored, [&](char16_t, std::size_t count) {
    if (count <= 2) found = true;
  });
  return found;
}

std::unique_ptr<icu::DateFormatSymbols> locale_names(const std::string& locale_id) {
  // Must come before the first use of ICU data, which the constructor below needs for the locale's
  // names.
  prepare_unicode_data();
  UErrorCode status = U_ZERO_ERROR;
  auto names = std::make_unique<icu::DateFormatSymbols>(icu::Locale(locale_id.c_str()), status);
  if (U_FAILURE(status)) return nullptr;
  return names;
}

}  // namespace

// Gives no value for a date outside the supported range or when ICU cannot supply the names. The
// arrays that ICU returns below belong to names, which therefore has to outlive the pattern walk.
std::optional<std::u16string> format_date(const std::string& locale_id, const SystemTime& time,
                                          std::u16string_view pattern) {
  const std::unique_ptr<icu::DateFormatSymbols> names = locale_names(locale_id);
  if (!is_valid_date(time) || !names) return std::nullopt;
  const icu::DateFormatSymbols& symbols = *names;
  // Windows uses the genitive month name when the day number is shown; ICU's
  // format context holds that form, its stand-alone context the other.
  const auto month_context = has_day_number(pattern) ? icu::DateFormatSymbols::FORMAT
                                                     : icu::DateFormatSymbols::STANDALONE;
  std::u16string out;
  expand_pattern(pattern, u"dMyg", out, [&](char16_t letter, std::size_t count) {
    std::int32_t n = 0;
    switch (letter) {
      case u'd':
        if (count <= 2) {
          out += number_text(time.day, count);
        } else {
          const auto width =
              count == 3 ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE;
          const icu::UnicodeString* names =
              symbols.getWeekdays(n, icu::DateFormatSymbols::FORMAT, width);
          // ICU numbers weekdays from 1 for Sunday and leaves entry 0 unused, hence the 1 added to
          // the zero-based day.
          out += name_at(names, n, static_cast<std::int32_t>(day_of_week(time)) + 1);
        }
        break;
      case u'M':
        if (count <= 2) {
          out += number_text(time.month, count);
        } else {
          const auto width =
              count == 3 ? icu::DateFormatSymbols::ABBREVIATED : icu::DateFormatSymbols::WIDE;
          const icu::UnicodeString* names = symbols.getMonths(n, month_context, width);
          // Unlike the weekdays, ICU's months start at entry 0.
          out += name_at(names, n, time.month - 1);
        }
        break;
      case u'y':
        // For 2005, y gives 5, yy gives 05 and any longer run gives 2005.
        out += count <= 2 ? number_text(time.year % 100, count) : number_text(time.year, 4);
        break;
      default: {  // g: the era, always the common era for these years
        const icu::UnicodeString* eras = symbols.getEras(n);
        // ICU lists the era before the common era at entry 0 and the common era at entry 1.
        out += name_at(eras, n, 1);
        break;
      }
    }
  });
  return out;
}

std::optional<std::u16string> format_time(const std::string& locale_id, const SystemTime& time,
                                          std::u16string_view pattern) {
  const std::unique_ptr<icu::DateFormatSymbols> names = locale_names(locale_id);
  if (!is_valid_time(time) || !names) return std::nullopt;
  const icu::DateFormatSymbols& symbols = *names;
  std::int32_t halves = 0;
  const icu::UnicodeString* day_halves = symbols.getAmPmStrings(halves);
  // Looked up once before the walk. Hours 0 to 11 take the first entry, 12 to 23 the second.
  const std::u16string day_half = name_at(day_halves, halves, time.hour < 12 ? 0 : 1);

  std::u16string out;
  expand_pattern(pattern, u"hHmst", out, [&](char16_t letter, std::size_t count) {
    // Runs longer than two letters behave like two, so HHHH gives two digits as HH does.
    const std::size_t width = count < 2 ? 1 : 2;
    switch (letter) {
      case u'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        out += number_text(time.hour % 12 == 0 ? 12 : time.hour % 12, width);
        break;
      case u'H':
        out += number_text(time.hour, width);
        break;
      case u'm':
        out += number_text(time.minute, width);
        break;
      case u's':
        out += number_text(time.second, width);
        break;
      default:  // t
        // A single t takes just the first UTF-16 unit of the text. An empty text stays empty,
        // since substr accepts position 0 there.
        out += width == 1 ? day_half.substr(0, 1) : day_half;
        break;
    }
  });
  return out;
}

}  // namespace Platform
