// SPDX-License-Identifier: Apache-2.0
// The number, time, size and time-span sub-formats under the United States
// English settings (the build sets LC_ALL for this test).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "messages/Messages.h"
#include "tests/textformat/SampleTime.h"
#include "textformat/MessageFormat.h"
#include "textformat/NumberSubformat.h"
#include "textformat/SizeSubformat.h"
#include "textformat/TimeSpanSubformat.h"
#include "textformat/TimeSubformat.h"

namespace {

using TestSupport::tuesday_afternoon;

using TextFormat::MessageArgument;
using TextFormat::PlaceholderFields;

// Sets just the two fields the tables vary. The style goes in untrimmed, so a row such as " hex "
// shows that the sub-format itself drops the blanks.
PlaceholderFields fields(std::u16string style, std::u16string extra = {}) {
  PlaceholderFields result;
  result.style = std::move(style);
  result.extra = std::move(extra);
  return result;
}

// One table row: an argument with its style and extra field, and the text the sub-format should
// add. The line number goes into the trace, so a failure points at the row and not at the shared
// loop.
struct Row {
  int line;
  MessageArgument argument;
  std::u16string style;
  std::u16string extra;
  std::u16string expected;  // after the text already in the output
};

// Each sub-format appends: the output starts with text that must survive.
void run_rows(TextFormat::Subformat& subformat, const std::vector<Row>& rows) {
  // One sub-format object serves all rows in order, so anything it keeps from one row is still
  // there for the next. A row with an empty expected text demands that the output stays exactly
  // "<".
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::u16string output = u"<";
    subformat.format(output, row.argument, fields(row.style, row.extra));
    EXPECT_EQ(output, u"<" + row.expected);
  }
}

// Hex writes a sign and the magnitude, not two's complement: -255 gives -FF, and the lowest 64-bit
// value gives -8000000000000000, whose magnitude no longer fits the signed type. Hex of a real
// adds nothing, while the simple form gives reals nine decimals and leaves integers ungrouped.
// Style names are case-sensitive, so "Hex" counts as unknown and falls back to the locale form, as
// an empty style does. Strings and errors add nothing.
TEST(NumberSubformat, Styles) {
  // Held as a string because adding a bare character to a literal would be pointer arithmetic, not
  // concatenation.
  const std::u16string quote(1, TextFormat::kQuoteMark);
  const std::vector<Row> rows = {
      {__LINE__, MessageArgument(255), u"hex", u"", u"FF"},
      {__LINE__, MessageArgument(-255), u"hex", u"", u"-FF"},
      {__LINE__, MessageArgument(0u), u"hex", u"", u"0"},
      {__LINE__, MessageArgument(std::numeric_limits<std::uint64_t>::max()), u"hex", u"",
       u"FFFFFFFFFFFFFFFF"},
      {__LINE__, MessageArgument(std::numeric_limits<std::int64_t>::min()), u"hex", u"",
       u"-8000000000000000"},
      {__LINE__, MessageArgument(2.5), u"hex", u"", u""},
      {__LINE__, MessageArgument(2.5), u"simple", u"", u"2.500000000"},
      {__LINE__, MessageArgument(-1234567), u"simple", u"", u"-1234567"},
      {__LINE__, MessageArgument(1234567u), u"simple", u"", u"1234567"},
      // Far beyond 99 characters, still written in full.
      {__LINE__, MessageArgument(1e100), u"simple", u"",
       u"10000000000000000159028911097599180468360808563945281389781327557747838772170381060813"
       u"469985856815104.000000000"},
      {__LINE__, MessageArgument(1234567), u"integer", u"#,##0", u"1,234,567"},
      {__LINE__, MessageArgument(1234.5), u"integer", u"#,##0.00", u"1,234.50"},
      {__LINE__, MessageArgument(42u), u"integer", u"000", u"042"},
      // The quote marks that kept the commas from the grammar are not printed.
      {__LINE__, MessageArgument(1234567), u"integer", quote + u"#,##0" + quote, u"1,234,567"},
      // A pattern ICU refuses falls back to the simple form.
      {__LINE__, MessageArgument(2.5), u"integer", u"#.#.#", u"2.500000000"},
      {__LINE__, MessageArgument(1234567), u" hex ", u"", u"12D687"},
      {__LINE__, MessageArgument(1234567), u"", u"", u"1,234,567"},
      {__LINE__, MessageArgument(1234567), u"Hex", u"", u"1,234,567"},
      {__LINE__, MessageArgument(2.5), u"", u"", u"2.50"},
      {__LINE__, MessageArgument(u"12"), u"hex", u"", u""},
      {__LINE__, MessageArgument(Common::Error()), u"", u"", u""},
  };
  TextFormat::NumberSubformat subformat;
  run_rows(subformat, rows);
}

// Without a known unit name the value picks the unit. With one, the value is divided down whatever
// its size: 1048576 is 1,024 KB or 1 MB, but 1/1024 of a GB, shown as 0.001, and about a millionth
// of a TB, shown as 0.000. The string "1024" is not read as a number and adds nothing.
TEST(SizeSubformat, UnitFromTheStyle) {
  const std::vector<Row> rows = {
      {__LINE__, MessageArgument(1536), u"", u"", u"1.500 KB"},
      {__LINE__, MessageArgument(1536u), u"bytes", u"", u"1,536 bytes"},
      {__LINE__, MessageArgument(1536.0), u" KB ", u"", u"1.500 KB"},
      {__LINE__, MessageArgument(1048576), u"KB", u"", u"1,024 KB"},
      {__LINE__, MessageArgument(1048576), u"MB", u"", u"1 MB"},
      {__LINE__, MessageArgument(1048576), u"GB", u"", u"0.001 GB"},
      {__LINE__, MessageArgument(1048576), u"TB", u"", u"0.000 TB"},
      // Unit names are case-sensitive; others pick the unit by the value.
      {__LINE__, MessageArgument(1048576), u"kb", u"", u"1 MB"},
      {__LINE__, MessageArgument(u"1024"), u"", u"", u""},
  };
  TextFormat::SizeSubformat subformat;
  run_rows(subformat, rows);
}

// 3723004 ms is 1 h, 2 min, 3 s and 4 ms, and the rest below a second is dropped. -1 becomes
// 4294967295 once cut to 32 bits, which is 1193 h, 2 min and 47 s. The real 3723004.9 gives the
// same text as the integer, and a string adds nothing.
TEST(TimeSpanSubformat, MillisecondsFromEveryNumberKind) {
  const std::vector<Row> rows = {
      {__LINE__, MessageArgument(3723004), u"", u"", u"1:2:3"},
      {__LINE__, MessageArgument(3723004.9), u"", u"", u"1:2:3"},
      {__LINE__, MessageArgument(-1), u"", u"", u"1193:2:47"},
      // Only the low 32 bits count.
      {__LINE__, MessageArgument(std::uint64_t{0x100000000} + 1000), u"", u"", u"0:0:1"},
      // Reals without a 64-bit integer give the low bits of x86's indefinite value.
      {__LINE__, MessageArgument(1e30), u"", u"", u"0:0:0"},
      {__LINE__, MessageArgument(std::nan("")), u"", u"", u"0:0:0"},
      {__LINE__, MessageArgument(u"x"), u"", u"", u""},
  };
  TextFormat::TimeSpanSubformat subformat;
  run_rows(subformat, rows);
}

// Only "short", after trimming, selects the short date; "long", unknown names and an empty style
// all give the long one. The order of the rows matters: short, long, then short again makes the
// one sub-format change its formatter in both directions. An argument that is not a time adds
// nothing.
TEST(TimeSubformat, StyleSelectsShortOrLongDate) {
  const MessageArgument when(tuesday_afternoon());
  const std::vector<Row> rows = {
      {__LINE__, when, u"short", u"", u"3/5/2024 1:04:05 PM"},
      {__LINE__, when, u"long", u"", u"Tuesday, March 5, 2024 1:04:05 PM"},
      // The formatter made for the last style is replaced when the style changes.
      {__LINE__, when, u" short ", u"", u"3/5/2024 1:04:05 PM"},
      {__LINE__, when, u"full", u"", u"Tuesday, March 5, 2024 1:04:05 PM"},
      {__LINE__, when, u"", u"", u"Tuesday, March 5, 2024 1:04:05 PM"},
      {__LINE__, when, u"medium", u"", u"Tuesday, March 5, 2024 1:04:05 PM"},
      {__LINE__, MessageArgument(5), u"short", u"", u""},
  };
  TextFormat::TimeSubformat subformat(Common::TimeKind::kDateAndTime);
  run_rows(subformat, rows);

  // The kind is fixed when the sub-format is built and the style cannot change it, so dates and
  // times each need an object of their own.
  TextFormat::TimeSubformat dates(Common::TimeKind::kDate);
  run_rows(dates, {{__LINE__, when, u"short", u"", u"3/5/2024"}});
  TextFormat::TimeSubformat times(Common::TimeKind::kTime);
  run_rows(times, {{__LINE__, when, u"short", u"", u"1:04:05 PM"}});
}

// Goes through the whole engine, so it also covers the lookup of number, size, time_span, date,
// time and date_time by name, which the tests above bypass by calling the sub-formats directly.
TEST(FormatsInMessages, TheEngineRegistersTheFourNames) {
  const MessageArgument arguments[] = {MessageArgument(1234567), MessageArgument(1000),
                                       MessageArgument(3723004),
                                       MessageArgument(tuesday_afternoon())};
  const auto format = [&](std::u16string_view pattern) {
    return TextFormat::format_message(pattern, arguments, std::size(arguments));
  };
  // The pattern #0 has no comma, so it needs no quote marks and its result is not grouped.
  EXPECT_EQ(format(u"{0,number,hex}|{0,number,simple}|{0,number,integer,#0}|{0,number}"),
            u"12D687|1234567|1234567|1,234,567");
  // 1000 is already shown in KB: 1000/1024 is 0.9766, rounded to 0.977.
  EXPECT_EQ(format(u"{1,size}|{1,size,bytes}"), u"0.977 KB|1,000 bytes");
  EXPECT_EQ(format(u"{2,time_span}"), u"1:2:3");
  EXPECT_EQ(format(u"{3,date,short}|{3,time}|{3,date_time,short}"),
            u"3/5/2024|1:04:05 PM|3/5/2024 1:04:05 PM");
  // Here the value is passed directly instead of as an array and a count.
  EXPECT_EQ(TextFormat::format_message(TextFormat::Msg::kUnexpectedHttpStatus.text(), 404),
            u"An unexpected error has occurred. HTTP response code: 404.");
}

}  // namespace
