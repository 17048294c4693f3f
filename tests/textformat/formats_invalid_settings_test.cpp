// SPDX-License-Identifier: Apache-2.0
// Regional settings the formatter cannot use empty every number, and so the
// number part of every size.
// The formatters read the number items from a source of the test's, with
// the United States values and at most one item changed; the settings are
// read once per process, so each case runs in a forked child process of its
// own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "textformat/NumberFormat.h"
#include "textformat/SizeFormat.h"

namespace {

using Platform::LocaleItem;

// The item the next child process answers with changed_text.
std::optional<LocaleItem> changed_item;
std::u16string changed_text;

std::u16string us_value(LocaleItem item) {
  switch (item) {
    case LocaleItem::kGrouping: return u"3;0";
    case LocaleItem::kLeadingZero: return u"1";
    case LocaleItem::kNativeDigits: return u"0123456789";
    case LocaleItem::kDecimalSeparator: return u".";
    case LocaleItem::kThousandSeparator: return u",";
    case LocaleItem::kFractionDigits: return u"2";
    case LocaleItem::kNegativeSign: return u"-";
    case LocaleItem::kNegativeOrder: return u"1";
    default: return u"";
  }
}

std::optional<std::u16string> test_settings(const std::string&, LocaleItem item) {
  return changed_item == item ? changed_text : us_value(item);
}

// Exits 0 when every number came out empty and a size kept only its unit,
// 2 otherwise.
[[noreturn]] void format_and_exit() {
  TextFormat::set_number_settings_source(test_settings);
  const auto numbers = TextFormat::make_number_format();
  const auto sizes = TextFormat::make_size_format();
  const bool all_empty = numbers->format_signed(-1234567).empty() && numbers->format_unsigned(7).empty() &&
                         numbers->format_real(2.5).empty() &&
                         sizes->format_in_unit(1536, TextFormat::SizeUnit::kKilobytes) == u" KB";
  std::exit(all_empty ? 0 : 2);
}

TEST(InvalidRegionalSettings, EmptyEveryNumberAndSize) {
  const struct {
    int line;
    std::optional<LocaleItem> item;
    std::u16string text;
    int exit_code;
  } cases[] = {
      // The unchanged settings format, so the source is the one in use.
      {__LINE__, std::nullopt, u"", 2},
      {__LINE__, LocaleItem::kDecimalSeparator, u"", 0},
      {__LINE__, LocaleItem::kNegativeSign, u"", 0},
      {__LINE__, LocaleItem::kNativeDigits, u"012345678", 0},
      {__LINE__, LocaleItem::kNativeDigits, u"0123456789A", 0},
      {__LINE__, LocaleItem::kNegativeOrder, u"5", 0},
      {__LINE__, LocaleItem::kNegativeOrder, u"4", 2},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    changed_item = row.item;
    changed_text = row.text;
    EXPECT_EXIT(format_and_exit(), testing::ExitedWithCode(row.exit_code), "");
  }
}

}  // namespace
