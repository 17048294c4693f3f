// SPDX-License-Identifier: Apache-2.0
// Numbers and dates each in the locale of their own category, with
// groupings the formatter cannot write. The build runs this test twice:
// numbers from LC_NUMERIC=hi_IN ("3;2;0", not grouped) and dates from
// LC_TIME=de_DE under LANG=en_US, and everything under the POSIX locale
// (grouping "0"). TARVIX_EXPECTED_NUMBER and TARVIX_EXPECTED_DATE give the
// texts for -1234567 and 5 March 2024.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/Widen.h"
#include "tests/textformat/SampleTime.h"
#include "textformat/NumberFormat.h"
#include "textformat/SizeFormat.h"
#include "textformat/TimeFormat.h"

namespace {

std::u16string expected(const char* variable) {
  const char* value = std::getenv(variable);
  return Common::widen(value ? value : "(unset)");
}

TEST(FormatsByCategory, NumbersFollowTheNumberLocaleAndDatesTheTimeLocale) {
  const std::u16string number = expected("TARVIX_EXPECTED_NUMBER");
  EXPECT_EQ(TextFormat::make_number_format()->format_signed(-1234567), number);
  EXPECT_EQ(TextFormat::make_size_format()->format_in_unit(1234567, TextFormat::SizeUnit::kBytes),
            number.substr(1) + u" bytes");
  EXPECT_EQ(Common::make_time_format(Common::TimeStyle::kShort, Common::TimeKind::kDate)
                ->format(TestSupport::tuesday_afternoon()),
            expected("TARVIX_EXPECTED_DATE"));
}

}  // namespace
