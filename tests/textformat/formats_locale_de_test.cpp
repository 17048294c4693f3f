// SPDX-License-Identifier: Apache-2.0
// The formatters take the locale from the environment: under German settings
// (the build sets LC_ALL for this test) numbers, sizes and dates change form.
#include <gtest/gtest.h>

#include "tests/textformat/SampleTime.h"
#include "textformat/MessageFormat.h"
#include "textformat/NumberFormat.h"
#include "textformat/SizeFormat.h"
#include "textformat/TimeFormat.h"

namespace {

TEST(GermanFormats, SeparatorsAndDatesComeFromTheLocale) {
  const auto numbers = TextFormat::make_number_format();
  EXPECT_EQ(numbers->format_signed(1234567), u"1.234.567");
  EXPECT_EQ(numbers->format_real(1234.5), u"1.234,50");
  EXPECT_EQ(TextFormat::make_size_format()->format_auto(1000), u"0,977 KB");

  const TextFormat::TimeValue value = TestSupport::tuesday_afternoon();
  EXPECT_EQ(Common::make_time_format(Common::TimeStyle::kShort, Common::TimeKind::kDateAndTime)
                ->format(value),
            u"05.03.2024 13:04:05");
  EXPECT_EQ(Common::make_time_format(Common::TimeStyle::kLong, Common::TimeKind::kDate)
                ->format(value),
            u"Dienstag, 5. M\u00E4rz 2024");
}

TEST(GermanFormats, IcuPatternsUseTheDefaultLocalesSymbols) {
  const TextFormat::MessageArgument argument(1234567);
  EXPECT_EQ(TextFormat::format_message(u"{0,number,integer,#0.00}", &argument, 1), u"1234567,00");
}

}  // namespace
