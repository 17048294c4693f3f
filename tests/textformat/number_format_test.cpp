// SPDX-License-Identifier: Apache-2.0
// Number, size, time-span and date/time formatters under the United States
// English settings (the build sets LC_ALL for this test).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "messages/Messages.h"
#include "tests/textformat/SampleTime.h"
#include "textformat/NumberFormat.h"
#include "textformat/SizeFormat.h"
#include "textformat/TimeFormat.h"
#include "textformat/TimeSpanFormat.h"

namespace {

using TestSupport::tuesday_afternoon;

using TextFormat::SizeUnit;

// A double, so that fractional sizes such as 15.25 * kKB can be written and the product below, 2
// to the 40th, does not overflow a 32-bit int.
constexpr double kKB = 1024.0;
constexpr double kTB = kKB * kKB * kKB * kKB;

// The extremes guard the sign handling: the lowest signed value has no positive counterpart in 64
// bits, so negating it there would overflow, and the highest unsigned value would read as -1 if it
// passed through a signed type.
TEST(NumberFormat, IntegersInTheLocaleForm) {
  const auto numbers = TextFormat::make_number_format();
  EXPECT_EQ(numbers->format_signed(404), u"404");
  EXPECT_EQ(numbers->format_signed(1234567), u"1,234,567");
  EXPECT_EQ(numbers->format_signed(-1234567), u"-1,234,567");
  EXPECT_EQ(numbers->format_signed(std::numeric_limits<std::int64_t>::min()),
            u"-9,223,372,036,854,775,808");
  EXPECT_EQ(numbers->format_unsigned(0), u"0");
  EXPECT_EQ(numbers->format_unsigned(std::numeric_limits<std::uint64_t>::max()),
            u"18,446,744,073,709,551,615");
}

// A negative digit count, whatever its size, means the locale's own count, two here. A whole value
// drops its decimals even when digits are set, so 2.0 with three digits is "2". With zero digits
// 2.5 rounds up to 3, and negative zero loses its sign.
TEST(NumberFormat, RealsUseTheFractionDigits) {
  struct Row {
    int line;
    std::int32_t digits;
    double value;
    std::u16string expected;
  };
  const Row rows[] = {
      {__LINE__, -1, 2.0, u"2"},
      {__LINE__, -1, 2.5, u"2.50"},
      {__LINE__, -7, 2.5, u"2.50"},
      {__LINE__, 3, 2.5, u"2.500"},
      {__LINE__, 0, 2.5, u"3"},
      {__LINE__, 3, 2.0, u"2"},
      {__LINE__, -1, -1234.567, u"-1,234.57"},
      {__LINE__, -1, 1e20, u"100,000,000,000,000,000,000"},
      {__LINE__, -1, -0.0, u"0"},
      // Beyond what the system function takes: empty.
      {__LINE__, 10, 2.5, u""},
      {__LINE__, -1, std::numeric_limits<double>::infinity(), u""},
      {__LINE__, -1, std::nan(""), u""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Made anew for each row, because the digit count set below stays with the formatter and would
    // otherwise reach the next row.
    const auto numbers = TextFormat::make_number_format();
    numbers->set_fraction_digits(row.digits);
    EXPECT_EQ(numbers->format_real(row.value), row.expected);
  }
}

// The text has a point and nine decimals and no grouping. The largest double has 309 digits before
// the point, and the 10 stands for the point plus the decimals.
TEST(NumberFormat, FixedPointTextIsNeverCut) {
  EXPECT_EQ(TextFormat::fixed_point_text(2.5), u"2.500000000");
  EXPECT_EQ(TextFormat::fixed_point_text(-0.1), u"-0.100000000");
  EXPECT_EQ(TextFormat::fixed_point_text(std::numeric_limits<double>::max()).size(), 309u + 10u);
}

// The unit changes at 1000, not at 1024: 999 stays in bytes, while 1000 is 0.977 KB. Fractions get
// fewer decimals as the number grows, as in 1.500, 15.25 and 150.5, and whole results get none. TB
// is the last unit, so 2000 of them stay in TB and are grouped.
TEST(SizeFormat, AutomaticUnitAndDigits) {
  struct Row {
    int line;
    double bytes;
    std::u16string expected;
  };
  const Row rows[] = {
      {__LINE__, 0, u"0 bytes"},
      {__LINE__, 999, u"999 bytes"},
      {__LINE__, 1000, u"0.977 KB"},
      {__LINE__, 1023, u"0.999 KB"},
      {__LINE__, 1.5 * kKB, u"1.500 KB"},
      {__LINE__, kKB, u"1 KB"},
      {__LINE__, 15.25 * kKB, u"15.25 KB"},
      {__LINE__, 150.5 * kKB, u"150.5 KB"},
      {__LINE__, kKB * kKB, u"1 MB"},
      {__LINE__, 3 * kKB * kKB * kKB, u"3 GB"},
      {__LINE__, 5 * kTB, u"5 TB"},
      {__LINE__, 2000 * kTB, u"2,000 TB"},
  };
  const auto sizes = TextFormat::make_size_format();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(sizes->format_auto(row.bytes), row.expected);
  }
}

// An explicit digit count replaces the automatic one. The unit is chosen before rounding, so 1000
// bytes with one digit is 0.977 KB shown as "1.0 KB"; the decimal stays because the value itself
// is not whole.
TEST(SizeFormat, GivenUnitAndEdges) {
  const auto sizes = TextFormat::make_size_format();
  EXPECT_EQ(sizes->format_in_unit(1.5 * kKB, SizeUnit::kBytes), u"1,536 bytes");
  EXPECT_EQ(sizes->format_in_unit(512, SizeUnit::kKilobytes), u"0.500 KB");
  EXPECT_EQ(sizes->format_with_digits(1.5 * kKB, SizeUnit::kKilobytes, 1), u"1.5 KB");
  EXPECT_EQ(sizes->format_auto_with_digits(1000, 1), u"1.0 KB");
  // NaN compares false with any threshold; the results pinned for it are the largest unit and
  // three digits.
  EXPECT_EQ(sizes->auto_unit(std::nan("")), SizeUnit::kTerabytes);
  EXPECT_EQ(sizes->fraction_digits_for(std::nan("")), 3);
}

TEST(SizeFormat, UnitTextsAreTheCatalogsOwn) {
  namespace Msg = TextFormat::Msg;
  const std::pair<SizeUnit, const char16_t*> units[] = {
      {SizeUnit::kBytes, Msg::kSizeBytes.text()},    {SizeUnit::kKilobytes, Msg::kSizeKB.text()},
      {SizeUnit::kMegabytes, Msg::kSizeMB.text()},   {SizeUnit::kGigabytes, Msg::kSizeGB.text()},
      {SizeUnit::kTerabytes, Msg::kSizeTB.text()},
  };
  for (const auto& [unit, text] : units) {
    EXPECT_EQ(TextFormat::size_unit_text(unit), text);  // the slot's pointer, not a copy
  }
  // Wrapped in strings to compare the characters, since two bare pointers would be compared by
  // address. The texts start with a space, so number and unit are joined without adding one.
  EXPECT_EQ(std::u16string(TextFormat::size_unit_text(SizeUnit::kBytes)), u" bytes");
  EXPECT_EQ(std::u16string(TextFormat::size_unit_text(SizeUnit::kGigabytes)), u" GB");
}

// No part is padded with zeros, so the .4 in 1:2:3.4 means 4 ms, not four tenths. Hours do not
// wrap into days: 90061001 ms is 25:1:1. Without milliseconds the rest is cut, not rounded, so
// 59999 ms stays at 59 seconds.
TEST(TimeSpanFormat, HoursMinutesSeconds) {
  struct Row {
    int line;
    std::uint32_t milliseconds;
    bool with_milliseconds;
    std::u16string expected;
  };
  const Row rows[] = {
      {__LINE__, 3723004, false, u"1:2:3"},
      {__LINE__, 3723004, true, u"1:2:3.4"},
      {__LINE__, 59999, false, u"0:0:59"},
      {__LINE__, 90061001, false, u"25:1:1"},
      {__LINE__, 0, true, u"0:0:0.0"},
      {__LINE__, std::numeric_limits<std::uint32_t>::max(), true, u"1193:2:47.295"},
  };
  const auto spans = TextFormat::make_time_span_format();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(spans->format(row.milliseconds, row.with_milliseconds), row.expected);
  }
}

// The style changes only the date part; the time reads the same in short and full. Full gives the
// same date text as long.
TEST(TimeFormat, StylesAndKinds) {
  using Common::TimeKind;
  using Common::TimeStyle;
  struct Row {
    int line;
    TimeStyle style;
    TimeKind kind;
    std::u16string expected;
  };
  const Row rows[] = {
      {__LINE__, TimeStyle::kShort, TimeKind::kDate, u"3/5/2024"},
      {__LINE__, TimeStyle::kShort, TimeKind::kTime, u"1:04:05 PM"},
      {__LINE__, TimeStyle::kShort, TimeKind::kDateAndTime, u"3/5/2024 1:04:05 PM"},
      {__LINE__, TimeStyle::kLong, TimeKind::kDate, u"Tuesday, March 5, 2024"},
      {__LINE__, TimeStyle::kFull, TimeKind::kDateAndTime, u"Tuesday, March 5, 2024 1:04:05 PM"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Common::make_time_format(row.style, row.kind)->format(tuesday_afternoon()),
              row.expected);
  }
}

// Date and time are formatted separately and joined by a space that stays even when a part is
// empty. An invalid value therefore gives a single space for both parts together, but an empty
// text for either part alone.
TEST(TimeFormat, InvalidValuesGiveEmptyParts) {
  TextFormat::TimeValue invalid = tuesday_afternoon();
  invalid.valid = false;
  TextFormat::TimeValue impossible = tuesday_afternoon();
  // Only the month is changed, so the time fields are still usable and the time part is still
  // written.
  impossible.month = 13;
  using Common::TimeKind;
  using Common::TimeStyle;
  EXPECT_EQ(Common::make_time_format(TimeStyle::kShort, TimeKind::kDateAndTime)->format(invalid),
            u" ");
  EXPECT_EQ(Common::make_time_format(TimeStyle::kShort, TimeKind::kDate)->format(invalid), u"");
  EXPECT_EQ(Common::make_time_format(TimeStyle::kShort, TimeKind::kTime)->format(invalid), u"");
  // A flagged-valid value the system function refuses loses only its date.
  EXPECT_EQ(Common::make_time_format(TimeStyle::kShort, TimeKind::kDateAndTime)->format(impossible),
            u" 1:04:05 PM");
}

}  // namespace
