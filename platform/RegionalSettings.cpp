#include "platform/RegionalSettings.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/ures.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/UnicodeDataHook.h"

namespace Platform {
namespace {

constexpr char kPosixLocale[] = "en_US_POSIX";

bool is_set(const char* value) { return value != nullptr && *value != '\0'; }

// A locale name reaches ICU's data lookup, so only the characters of real
// locale ids pass; anything else is treated as the POSIX locale.
bool is_plain_locale_id(const std::string& id) {
  if (id.empty()) return false;
  for (char c : id) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_' && c != '-') return false;
  }
  return true;
}

// ICU answers a name it has no data for with its root forms ("2024 M03 5,
// Tue") and a bogus one with nothing at all; only names with data of their
// own, or of their language, count as locales.
bool icu_has_data_for(const std::string& id) {
  prepare_unicode_data();
  const icu::Locale locale(id.c_str());
  if (locale.isBogus()) return false;
  UErrorCode status = U_ZERO_ERROR;
  UResourceBundle* bundle = ures_open(nullptr, locale.getName(), &status);
  bool known = U_SUCCESS(status) && status != U_USING_DEFAULT_WARNING;
  if (known) {
    const char* actual = ures_getLocaleByType(bundle, ULOC_ACTUAL_LOCALE, &status);
    known = U_SUCCESS(status) && actual != nullptr && std::strcmp(actual, "root") != 0;
  }
  ures_close(bundle);
  return known;
}

std::u16string to_u16(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// Bidirectional marks that ICU puts around some signs; the Windows settings
// hold the bare signs.
std::u16string without_bidi_marks(const icu::UnicodeString& text) {
  std::u16string result;
  for (char16_t c : to_u16(text)) {
    if (c != u'\u200E' && c != u'\u200F' && c != u'\u061C') result += c;
  }
  return result;
}

std::u16string decimal_text(std::int32_t value) {
  std::u16string result;
  const std::string digits = std::to_string(value);
  result.assign(digits.begin(), digits.end());
  return result;
}

std::u16string grouping_text(const icu::DecimalFormat& format) {
  const std::int32_t primary = format.isGroupingUsed() ? format.getGroupingSize() : 0;
  if (primary <= 0) return u"0";
  const std::int32_t secondary = format.getSecondaryGroupingSize();
  if (secondary <= 0 || secondary == primary) return decimal_text(primary) + u";0";
  return decimal_text(primary) + u";" + decimal_text(secondary) + u";0";
}

std::u16string negative_order_text(const icu::DecimalFormat& format, const std::u16string& sign) {
  icu::UnicodeString prefix_text, suffix_text;
  format.getNegativePrefix(prefix_text);
  format.getNegativeSuffix(suffix_text);
  const std::u16string prefix = without_bidi_marks(prefix_text);
  const std::u16string suffix = without_bidi_marks(suffix_text);
  if (prefix == u"(" && suffix == u")") return u"0";
  if (prefix == sign + u" ") return u"2";
  if (prefix.empty() && suffix == sign) return u"3";
  if (prefix.empty() && suffix == u" " + sign) return u"4";
  return u"1";
}

std::u16string digits_text(const icu::DecimalFormatSymbols& symbols) {
  static constexpr icu::DecimalFormatSymbols::ENumberFormatSymbol kDigits[] = {
      icu::DecimalFormatSymbols::kZeroDigitSymbol,  icu::DecimalFormatSymbols::kOneDigitSymbol,
      icu::DecimalFormatSymbols::kTwoDigitSymbol,   icu::DecimalFormatSymbols::kThreeDigitSymbol,
      icu::DecimalFormatSymbols::kFourDigitSymbol,  icu::DecimalFormatSymbols::kFiveDigitSymbol,
      icu::DecimalFormatSymbols::kSixDigitSymbol,   icu::DecimalFormatSymbols::kSevenDigitSymbol,
      icu::DecimalFormatSymbols::kEightDigitSymbol, icu::DecimalFormatSymbols::kNineDigitSymbol,
  };
  std::u16string result;
  for (auto digit : kDigits) result += to_u16(symbols.getConstSymbol(digit));
  return result;
}

std::optional<std::u16string> number_item(const icu::Locale& locale, LocaleItem item) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> number(icu::NumberFormat::createInstance(locale, status));
  const auto* format = dynamic_cast<const icu::DecimalFormat*>(number.get());
  if (U_FAILURE(status) || format == nullptr) return std::nullopt;
  const icu::DecimalFormatSymbols& symbols = *format->getDecimalFormatSymbols();
  const std::u16string minus =
      without_bidi_marks(symbols.getConstSymbol(icu::DecimalFormatSymbols::kMinusSignSymbol));
  switch (item) {
    case LocaleItem::kGrouping:
      return grouping_text(*format);
    case LocaleItem::kLeadingZero:
      return format->getMinimumIntegerDigits() > 0 ? u"1" : u"0";
    case LocaleItem::kNativeDigits:
      return digits_text(symbols);
    case LocaleItem::kDecimalSeparator:
      return to_u16(symbols.getConstSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol));
    case LocaleItem::kThousandSeparator:
      return to_u16(symbols.getConstSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol));
    case LocaleItem::kFractionDigits:
      // ICU keeps no such setting; 2 is the Windows value for nearly every locale.
      return u"2";
    case LocaleItem::kNegativeSign:
      return minus;
    case LocaleItem::kNegativeOrder:
      return negative_order_text(*format, minus);
    default:
      return std::nullopt;
  }
}

void append_run(std::u16string& out, char16_t letter, std::size_t count) {
  out.append(count, letter);
}

// Rewrites an ICU date or time pattern in the Windows pattern language.
// Fields Windows cannot show (time zones, fractions of seconds, week
// numbers) are left out; every year becomes four digits, as in the Windows
// patterns; the narrow and no-break spaces ICU uses become plain blanks.
std::u16string windows_pattern(const icu::UnicodeString& icu_pattern) {
  const std::u16string pattern = to_u16(icu_pattern);
  std::u16string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char16_t c = pattern[i];
    if (c == u'\'') {
      const std::size_t close = pattern.find(u'\'', i + 1);
      const std::size_t end = close == std::u16string::npos ? pattern.size() : close + 1;
      out.append(pattern, i, end - i);
      i = end;
      continue;
    }
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (!letter) {
      out += (c == u'\u202F' || c == u'\u00A0') ? u' ' : c;
      ++i;
      continue;
    }
    std::size_t count = 1;
    while (i + count < pattern.size() && pattern[i + count] == c) ++count;
    i += count;
    const std::size_t two = count < 2 ? count : 2;
    switch (c) {
      case u'y': case u'Y': case u'u': case u'U': case u'r':
        out += u"yyyy";
        break;
      case u'M': case u'L':
        append_run(out, u'M', count == 5 ? 3 : (count < 4 ? count : 4));
        break;
      case u'd':
        append_run(out, u'd', two);
        break;
      case u'E': case u'e': case u'c':
        append_run(out, u'd', count == 4 ? 4 : 3);
        break;
      case u'G':
        out += u'g';
        break;
      case u'h': case u'K':
        append_run(out, u'h', two);
        break;
      case u'H': case u'k':
        append_run(out, u'H', two);
        break;
      case u'm': case u's':
        append_run(out, c, two);
        break;
      case u'a': case u'b': case u'B':
        out += u"tt";
        break;
      default:
        break;
    }
  }
  return out;
}

std::optional<std::u16string> date_item(const icu::Locale& locale, LocaleItem item) {
  std::unique_ptr<icu::DateFormat> format;
  switch (item) {
    case LocaleItem::kShortDate:
      format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kShort, locale));
      break;
    case LocaleItem::kLongDate:
      format.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kFull, locale));
      break;
    default:
      format.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kMedium, locale));
      break;
  }
  const auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format.get());
  if (simple == nullptr) return std::nullopt;
  icu::UnicodeString pattern;
  simple->toPattern(pattern);
  return windows_pattern(pattern);
}

}  // namespace

std::string locale_id_from_environment(const char* lc_all, const char* lc_category,
                                       const char* lang) {
  const char* name = is_set(lc_all) ? lc_all : is_set(lc_category) ? lc_category : lang;
  if (!is_set(name)) return kPosixLocale;
  std::string id(name);
  id = id.substr(0, id.find_first_of(".@"));
  if (id == "C" || id == "POSIX" || !is_plain_locale_id(id) || !icu_has_data_for(id)) return kPosixLocale;
  return id;
}

std::string user_locale_id(LocaleCategory category) {
  const char* variable = category == LocaleCategory::kNumbers ? "LC_NUMERIC" : "LC_TIME";
  return locale_id_from_environment(std::getenv("LC_ALL"), std::getenv(variable),
                                    std::getenv("LANG"));
}

std::optional<std::u16string> locale_info(const std::string& locale_id, LocaleItem item) {
  prepare_unicode_data();
  const icu::Locale locale(locale_id.c_str());
  if (locale.isBogus()) return std::nullopt;
  switch (item) {
    case LocaleItem::kShortDate:
    case LocaleItem::kLongDate:
    case LocaleItem::kTimeFormat:
      return date_item(locale, item);
    default:
      return number_item(locale, item);
  }
}

}  // namespace Platform
