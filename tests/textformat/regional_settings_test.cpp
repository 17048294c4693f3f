// SPDX-License-Identifier: Apache-2.0
// The regional settings as the Windows-form items, and the Windows rules for
// number, date and time texts, for locales named explicitly.
#include <gtest/gtest.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DateFormatting.h"
#include "platform/NumberFormatting.h"
#include "platform/RegionalSettings.h"

namespace {

using Platform::LocaleItem;

// Table-driven tests check three layers in turn: which locale id the environment gives, what each
// regional item reads for a locale, and how numbers, dates and times are written from explicit
// records and patterns. Each table row holds its inputs and expected text, and a loop passes it to
// one Platform call. The item tests use fixed expectations first, then compare the items with a
// second reading taken through ICU's own formatter. Locale ids are passed in by name, so the
// results do not hang on the machine's settings. An empty optional as the expected value means
// that the call must refuse the input.
TEST(RegionalSettings, LocaleIdFollowsTheEnvironmentsOrder) {
  struct Row {
    // Filled with __LINE__ in each row and passed to SCOPED_TRACE, so a failure names the row and
    // not just the shared assertion in the loop.
    int line;
    const char* lc_all;
    const char* lc_category;
    const char* lang;
    std::string expected;
  };
  // The first variable that is set and not empty decides, in the order lc_all, lc_category, lang.
  // It decides even when it leads to the fallback: "C" in lc_all gives en_US_POSIX although lang
  // holds de_DE.UTF-8. The encoding after "." and the modifier after "@" are cut off, so
  // sr_RS.UTF-8@latin becomes sr_RS.
  const Row rows[] = {
      {__LINE__, nullptr, nullptr, nullptr, "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "de_DE.UTF-8", "de_DE"},
      {__LINE__, nullptr, "fr_FR.UTF-8", "de_DE.UTF-8", "fr_FR"},
      {__LINE__, "ja_JP.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8", "ja_JP"},
      // An empty variable counts as unset.
      {__LINE__, "", "", "de_DE", "de_DE"},
      {__LINE__, "", nullptr, "", "en_US_POSIX"},
      {__LINE__, "C", nullptr, "de_DE.UTF-8", "en_US_POSIX"},
      {__LINE__, "C.UTF-8", nullptr, nullptr, "en_US_POSIX"},
      {__LINE__, nullptr, "POSIX", nullptr, "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "de_DE@euro", "de_DE"},
      {__LINE__, nullptr, nullptr, "sr_RS.UTF-8@latin", "sr_RS"},
      // Names that are not plain locale ids never reach ICU's data lookup.
      {__LINE__, nullptr, nullptr, "../../tmp/x", "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "de DE", "en_US_POSIX"},
      // Names ICU has no data for (it would answer with its root forms) and
      // names it finds bogus (every number would be empty).
      {__LINE__, nullptr, nullptr, "german", "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "xx_YY.UTF-8", "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "tlh", "en_US_POSIX"},
      {__LINE__, nullptr, nullptr, "abcdefghijkl_DE", "en_US_POSIX"},
      {__LINE__, "und", nullptr, nullptr, "en_US_POSIX"},
      // A region ICU does not know keeps its language's data.
      {__LINE__, nullptr, nullptr, "de_XX", "de_XX"},
  };
  // The three pointers go in as arguments, so the process environment is neither read nor changed
  // and the rows cannot affect each other.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::locale_id_from_environment(row.lc_all, row.lc_category, row.lang),
              row.expected);
  }
}

TEST(RegionalSettings, ItemsInTheWindowsForm) {
  struct Row {
    int line;
    std::string locale;
    LocaleItem item;
    std::u16string expected;
  };
  // A grouping text lists group sizes from the right, and a closing 0 repeats the last size: "3;0"
  // gives 1,234,567 and "3;2;0" gives 12,34,56,789. A lone "0" means no grouping. Patterns are in
  // Windows letters, where dddd is the day name and tt the day half, not in ICU's own pattern
  // letters.
  const Row rows[] = {
      {__LINE__, "en_US", LocaleItem::kGrouping, u"3;0"},
      {__LINE__, "en_US", LocaleItem::kLeadingZero, u"1"},
      {__LINE__, "en_US", LocaleItem::kNativeDigits, u"0123456789"},
      {__LINE__, "en_US", LocaleItem::kDecimalSeparator, u"."},
      {__LINE__, "en_US", LocaleItem::kThousandSeparator, u","},
      {__LINE__, "en_US", LocaleItem::kFractionDigits, u"2"},
      {__LINE__, "en_US", LocaleItem::kNegativeSign, u"-"},
      {__LINE__, "en_US", LocaleItem::kNegativeOrder, u"1"},
      {__LINE__, "en_US", LocaleItem::kShortDate, u"M/d/yyyy"},
      {__LINE__, "en_US", LocaleItem::kLongDate, u"dddd, MMMM d, yyyy"},
      // ICU's narrow no-break space before the day half becomes a blank.
      {__LINE__, "en_US", LocaleItem::kTimeFormat, u"h:mm:ss tt"},
      {__LINE__, "de_DE", LocaleItem::kDecimalSeparator, u","},
      {__LINE__, "de_DE", LocaleItem::kThousandSeparator, u"."},
      {__LINE__, "de_DE", LocaleItem::kShortDate, u"dd.MM.yyyy"},
      {__LINE__, "de_DE", LocaleItem::kLongDate, u"dddd, d. MMMM yyyy"},
      {__LINE__, "de_DE", LocaleItem::kTimeFormat, u"HH:mm:ss"},
      {__LINE__, "hi_IN", LocaleItem::kGrouping, u"3;2;0"},
      {__LINE__, "en_US_POSIX", LocaleItem::kGrouping, u"0"},
      // The bidirectional mark ICU keeps before the sign is dropped.
      {__LINE__, "ar_SA", LocaleItem::kNegativeSign, u"-"},
      {__LINE__, "ar_SA", LocaleItem::kNativeDigits, u"\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::locale_info(row.locale, row.item), row.expected);
  }
}

// What ICU's own default number format of the locale says of each number
// item: the reference the items read from the locale data must agree with.
std::u16string bare(const icu::UnicodeString& text) {
  // Drops the three invisible direction marks (left-to-right, right-to-left and Arabic letter
  // mark) wherever they stand. ICU puts them around signs in right-to-left locales, while the
  // items are expected without them, so a raw comparison would fail on characters nobody can see.
  std::u16string result;
  for (int32_t i = 0; i < text.length(); ++i) {
    const char16_t c = text[i];
    if (c != u'\u200E' && c != u'\u200F' && c != u'\u061C') result += c;
  }
  return result;
}

// Gives one number item as the formatter reports it, in the same text form as
// Platform::locale_info, so that the two can be compared directly. It covers the number items
// only; a date or time item would fall into the default branch and be answered as a negative
// order.
std::optional<std::u16string> formatter_item(const char* locale_id, LocaleItem item) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(icu::Locale(locale_id), status));
  // createInstance promises only a NumberFormat, but the grouping, affixes and symbols are read
  // from DecimalFormat. The cast also gives null when no formatter was made, so the one check
  // below covers both cases before anything is dereferenced.
  const auto* format = dynamic_cast<const icu::DecimalFormat*>(number.get());
  if (U_FAILURE(status) || format == nullptr) return std::nullopt;
  const icu::DecimalFormatSymbols& symbols = *format->getDecimalFormatSymbols();
  // Stripped in the same way as the prefix and suffix further down; otherwise the comparisons that
  // find the sign's place would miss in locales that add direction marks.
  const std::u16string minus = bare(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
  // The digits of a decimal number are ASCII, so copying each char into a char16_t is a complete
  // conversion.
  auto text = [](std::int32_t value) {
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
  };
  switch (item) {
    case LocaleItem::kGrouping: {
      // The grouping size counts only while grouping is in use, so a switched-off grouping becomes
      // 0 and returns "0". With primary 3, a secondary size of 0 or 3 gives "3;0", and a secondary
      // size of 2 gives "3;2;0".
      const std::int32_t primary = format->isGroupingUsed() ? format->getGroupingSize() : 0;
      const std::int32_t secondary = format->getSecondaryGroupingSize();
      if (primary <= 0) return u"0";
      if (secondary <= 0 || secondary == primary) return text(primary) + u";0";
      return text(primary) + u";" + text(secondary) + u";0";
    }
    case LocaleItem::kLeadingZero:
      return format->getMinimumIntegerDigits() > 0 ? u"1" : u"0";
    case LocaleItem::kNativeDigits: {
      std::u16string digits;
      using Symbol = icu::DecimalFormatSymbols::ENumberFormatSymbol;
      digits += bare(symbols.getConstSymbol(Symbol::kZeroDigitSymbol));
      // ICU's symbol for zero stands apart from those for one to nine, which follow each other.
      // Zero is therefore added first, and digit 1 maps to kOneDigitSymbol + 0, digit 9 to
      // kOneDigitSymbol + 8.
      for (int digit = 1; digit < 10; ++digit) {
        digits += bare(symbols.getConstSymbol(static_cast<Symbol>(Symbol::kOneDigitSymbol + digit - 1)));
      }
      return digits;
    }
    case LocaleItem::kDecimalSeparator:
      return bare(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    case LocaleItem::kThousandSeparator:
      return bare(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    case LocaleItem::kNegativeSign:
      return minus;
    default: {
      // The order is worked out from the text around a negative number: "(" with ")" is 0, sign
      // and blank before is 2, sign after is 3, blank and sign after is 4. Everything else,
      // including the plain sign in front, is 1.
      icu::UnicodeString prefix_text, suffix_text;
      format->getNegativePrefix(prefix_text);
      format->getNegativeSuffix(suffix_text);
      const std::u16string prefix = bare(prefix_text), suffix = bare(suffix_text);
      if (prefix == u"(" && suffix == u")") return u"0";
      if (prefix == minus + u" ") return u"2";
      if (prefix.empty() && suffix == minus) return u"3";
      if (prefix.empty() && suffix == u" " + minus) return u"4";
      return u"1";
    }
  }
}

// Compares two independent routes to the same facts, so no expected values need to be kept for the
// many locales or updated when ICU's data changes.
TEST(RegionalSettings, NumberItemsAgreeWithIcusFormatterForEveryLocale) {
  // Ids added by hand for cases the list from ICU may not hold, such as de_XX with its unknown
  // region or ids that spell out a script. An id that occurs twice only repeats its checks.
  std::vector<std::string> ids = {"en_US_POSIX", "de_XX", "sr_Latn_RS", "zh_Hant_TW", "ar_EG", "fa_IR",
                                  "my_MM", "hi_IN", "en_IN", "ks_Arab_IN", "es_419"};
  int32_t count = 0;
  // The array belongs to ICU and must not be freed; the names are copied into ids.
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) ids.push_back(available[i].getName());
  // Without this floor, a run with no locale data would check just the few ids above and still
  // pass.
  ASSERT_GT(count, 100);
  const LocaleItem items[] = {LocaleItem::kGrouping,          LocaleItem::kLeadingZero,
                              LocaleItem::kNativeDigits,      LocaleItem::kDecimalSeparator,
                              LocaleItem::kThousandSeparator, LocaleItem::kNegativeSign,
                              LocaleItem::kNegativeOrder};
  for (const std::string& id : ids) {
    for (LocaleItem item : items) {
      SCOPED_TRACE(id + " item " + std::to_string(static_cast<int>(item)));
      EXPECT_EQ(Platform::locale_info(id, item), formatter_item(id.c_str(), item));
    }
  }
}

// Changes only the number of decimals; the defaults of the record supply the rest, and the rows
// below rely on those defaults being the US forms, such as 1,234,567 and a sign directly in front.
Platform::NumberFormatRecord us_record(std::uint32_t digits) {
  Platform::NumberFormatRecord record;
  record.fraction_digits = digits;
  return record;
}

TEST(NumberFormatting, RoundsGroupsAndPlacesTheSign) {
  struct Row {
    int line;
    std::u16string number;
    Platform::NumberFormatRecord record;
    std::optional<std::u16string> expected;
  };
  // Builds a record that differs from the US one in just what the row is about. The change works
  // on a local copy, so no row can disturb another.
  auto with = [](std::uint32_t digits, auto change) {
    Platform::NumberFormatRecord record = us_record(digits);
    change(record);
    return record;
  };
  auto german = [](Platform::NumberFormatRecord& r) {
    r.decimal_separator = u",";
    r.thousand_separator = u".";
  };
  const auto same = [](Platform::NumberFormatRecord&) {};
  // Worked cases: 9.9996 at three decimals rounds its last 9 up and carries through to 10.000, and
  // 999.5 at none becomes 1,000, so grouping has to follow rounding. Grouping 32 means three
  // digits, then pairs: 12,34,56,789. Without a leading zero 0.5 becomes .50, but 0 at no decimals
  // stays "0", as nothing would be left otherwise. The last three rows lie one past the accepted
  // limits of 9 decimals, order 4 and grouping 32.
  const Row rows[] = {
      {__LINE__, u"1234567", us_record(0), u"1,234,567"},
      {__LINE__, u"404", us_record(0), u"404"},
      {__LINE__, u"0", us_record(0), u"0"},
      {__LINE__, u"007", us_record(0), u"7"},
      {__LINE__, u"2.5", us_record(2), u"2.50"},
      {__LINE__, u".5", us_record(2), u"0.50"},
      {__LINE__, u"0.976562500", us_record(3), u"0.977"},
      {__LINE__, u"2.000000000", us_record(0), u"2"},
      // Rounding is half away from zero and carries into the whole part.
      {__LINE__, u"0.125", us_record(2), u"0.13"},
      {__LINE__, u"-0.125", us_record(2), u"-0.13"},
      {__LINE__, u"0.124999", us_record(2), u"0.12"},
      {__LINE__, u"9.9996", us_record(3), u"10.000"},
      {__LINE__, u"999.5", us_record(0), u"1,000"},
      // A value that rounds to zero loses its sign.
      {__LINE__, u"-0.001", us_record(2), u"0.00"},
      {__LINE__, u"0.5", with(2, [](auto& r) { r.leading_zero = 0; }), u".50"},
      {__LINE__, u"0", with(0, [](auto& r) { r.leading_zero = 0; }), u"0"},
      {__LINE__, u"1234567.5", with(2, german), u"1.234.567,50"},
      {__LINE__, u"123456789", with(0, [](auto& r) { r.grouping = 0; }), u"123456789"},
      {__LINE__, u"123456789", with(0, [](auto& r) { r.grouping = 2; }), u"1,23,45,67,89"},
      {__LINE__, u"123456789", with(0, [](auto& r) { r.grouping = 32; }), u"12,34,56,789"},
      {__LINE__, u"-1234.5", with(1, [](auto& r) { r.negative_order = 0; }), u"(1,234.5)"},
      {__LINE__, u"-1234.5", with(1, same), u"-1,234.5"},
      {__LINE__, u"-1234.5", with(1, [](auto& r) { r.negative_order = 2; }), u"- 1,234.5"},
      {__LINE__, u"-1234.5", with(1, [](auto& r) { r.negative_order = 3; }), u"1,234.5-"},
      {__LINE__, u"-1234.5", with(1, [](auto& r) { r.negative_order = 4; }), u"1,234.5 -"},
      {__LINE__, u"-5", with(0, [](auto& r) { r.negative_sign = u"\u2212"; }), u"\u22125"},
      // Texts and records the system function refuses.
      {__LINE__, u"", us_record(0), std::nullopt},
      {__LINE__, u"-", us_record(0), std::nullopt},
      {__LINE__, u".", us_record(0), std::nullopt},
      {__LINE__, u"+1", us_record(0), std::nullopt},
      {__LINE__, u"1.2.3", us_record(0), std::nullopt},
      {__LINE__, u"1-", us_record(0), std::nullopt},
      {__LINE__, u"1e5", us_record(0), std::nullopt},
      {__LINE__, u"inf", us_record(0), std::nullopt},
      {__LINE__, u"1", us_record(10), std::nullopt},
      {__LINE__, u"1", with(0, [](auto& r) { r.negative_order = 5; }), std::nullopt},
      {__LINE__, u"1", with(0, [](auto& r) { r.grouping = 33; }), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::format_number(row.number, row.record), row.expected);
  }
}

Platform::SystemTime moment(std::uint16_t year, std::uint16_t month, std::uint16_t day,
                            std::uint16_t hour = 0, std::uint16_t minute = 0,
                            std::uint16_t second = 0) {
  // The day of the week and the milliseconds keep the defaults of the record; a test that needs
  // other values sets them afterwards.
  Platform::SystemTime time;
  time.year = year;
  time.month = month;
  time.day = day;
  time.hour = hour;
  time.minute = minute;
  time.second = second;
  return time;
}

TEST(DateFormatting, DatesThroughWindowsPatterns) {
  struct Row {
    int line;
    std::string locale;
    Platform::SystemTime time;
    std::u16string pattern;
    std::optional<std::u16string> expected;
  };
  // 5 March 2024 is a Tuesday, which Windows counts as 2 from Sunday as 0, so 6 contradicts the
  // date on purpose.
  Platform::SystemTime wrong_weekday = moment(2024, 3, 5);
  wrong_weekday.day_of_week = 6;
  // A doubled quote gives one apostrophe both outside and inside quoted text: d''s becomes 5's and
  // 'it''s' becomes it's. The refused dates mark the calendar's edges: 29 February exists in 2024
  // but not in 1900, which divides by 100 and not by 400, and 1 January 1601 is accepted while the
  // day before is not.
  const Row rows[] = {
      {__LINE__, "en_US", moment(2024, 3, 5), u"M/d/yyyy", u"3/5/2024"},
      {__LINE__, "en_US", moment(2024, 3, 5), u"dddd, MMMM d, yyyy", u"Tuesday, March 5, 2024"},
      {__LINE__, "en_US", moment(2009, 3, 5), u"ddd dd MMM yy y", u"Thu 05 Mar 09 9"},
      // The day name follows the date, not the record's day of the week.
      {__LINE__, "en_US", wrong_weekday, u"dddd", u"Tuesday"},
      {__LINE__, "en_US", moment(2024, 3, 5), u"'day' d''s MM", u"day 5's 03"},
      {__LINE__, "en_US", moment(2024, 3, 5), u"'it''s' g", u"it's AD"},
      {__LINE__, "de_DE", moment(2024, 3, 5), u"dddd, d. MMMM yyyy", u"Dienstag, 5. M\u00E4rz 2024"},
      // Month names take the genitive form only next to a day number.
      {__LINE__, "ru_RU", moment(2024, 3, 5), u"d MMMM", u"5 \u043C\u0430\u0440\u0442\u0430"},
      {__LINE__, "ru_RU", moment(2024, 3, 5), u"MMMM", u"\u043C\u0430\u0440\u0442"},
      {__LINE__, "en_US", moment(2024, 2, 29), u"d", u"29"},
      {__LINE__, "en_US", moment(1601, 1, 1), u"dddd", u"Monday"},
      {__LINE__, "en_US", moment(2023, 2, 29), u"d", std::nullopt},
      {__LINE__, "en_US", moment(1900, 2, 29), u"d", std::nullopt},
      {__LINE__, "en_US", moment(2024, 13, 1), u"d", std::nullopt},
      {__LINE__, "en_US", moment(2024, 4, 31), u"d", std::nullopt},
      {__LINE__, "en_US", moment(1600, 12, 31), u"d", std::nullopt},
      {__LINE__, "en_US", moment(0, 0, 0), u"d", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::format_date(row.locale, row.time, row.pattern), row.expected);
  }
}

TEST(DateFormatting, TimesThroughWindowsPatterns) {
  struct Row {
    int line;
    Platform::SystemTime time;
    std::u16string pattern;
    std::optional<std::u16string> expected;
  };
  // Only the milliseconds are out of range here, one past 999, so a refusal can have no other
  // cause. The pattern shows hours alone, which proves that fields the pattern leaves out are
  // checked too.
  Platform::SystemTime late_milliseconds = moment(0, 0, 0, 1, 2, 3);
  late_milliseconds.milliseconds = 1000;
  // The date fields are all zero, which format_date refuses but a time must accept. On the 12-hour
  // clock hour 0 is written as 12 with A, and hour 12 as 12 with PM. Hour 24 and minute 60 are the
  // first values past their ranges.
  const Row rows[] = {
      {__LINE__, moment(0, 0, 0, 13, 4, 5), u"h:mm:ss tt", u"1:04:05 PM"},
      {__LINE__, moment(0, 0, 0, 9, 4, 5), u"HH:mm", u"09:04"},
      {__LINE__, moment(0, 0, 0, 0, 0, 0), u"hh:m:s t", u"12:0:0 A"},
      {__LINE__, moment(0, 0, 0, 12, 30, 0), u"h 'o''clock' tt", u"12 o'clock PM"},
      {__LINE__, moment(0, 0, 0, 24, 0, 0), u"H", std::nullopt},
      {__LINE__, moment(0, 0, 0, 1, 60, 0), u"H", std::nullopt},
      {__LINE__, late_milliseconds, u"H", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Platform::format_time("en_US", row.time, row.pattern), row.expected);
  }
}

}  // namespace
