// SPDX-License-Identifier: Apache-2.0
// The locale of formatted numbers comes from the environment. This file is
// built twice, run under en_US and under de_DE (LC_ALL set by the build).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "textformat/MessageFormat.h"

namespace {

TEST(MessageLocale, NumbersUseTheSeparatorsOfTheEnvironmentsLocale) {
  const char* locale = std::getenv("LC_ALL");
  ASSERT_NE(locale, nullptr) << "the build sets LC_ALL for this test";
  const std::u16string expected = std::string_view(locale).starts_with("de_DE")
                                      ? u"Es sind 1.234.567 Bytes."
                                      : u"Es sind 1,234,567 Bytes.";
  EXPECT_EQ(TextFormat::format_message(u"Es sind {0} Bytes.", 1234567u), expected);
}

}  // namespace
