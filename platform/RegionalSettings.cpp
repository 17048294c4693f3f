// SPDX-License-Identifier: Apache-2.0
#include "platform/RegionalSettings.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uloc.h>
#include <unicode/ures.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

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
std::u16string strip_bidi_marks(const std::u16string& text) {
  std::u16string result;
  for (char16_t c : text) {
    if (c != u'\u200E' && c != u'\u200F' && c != u'\u061C') result += c;
  }
  return result;
}

std::u16string decimal_text(std::size_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

using Bundle = icu::LocalUResourceBundlePointer;

std::string ascii_text(const icu::UnicodeString& text) {
  std::string bytes;
  return text.toUTF8String(bytes);
}

// The string at a resource path ("NumberElements/latn/symbols/decimal") of
// one bundle's own data, without inheritance.
std::optional<icu::UnicodeString> own_text(const UResourceBundle* data, const std::string& path) {
  UErrorCode status = U_ZERO_ERROR;
  std::size_t end = path.find('/');
  Bundle item(ures_getByKey(data, path.substr(0, end).c_str(), nullptr, &status));
  while (end != std::string::npos && U_SUCCESS(status)) {
    const std::size_t start = end + 1;
    end = path.find('/', start);
    ures_getByKey(item.getAlias(), path.substr(start, end - start).c_str(), item.getAlias(), &status);
  }
  std::int32_t length = 0;
  const UChar* text = ures_getString(item.getAlias(), &length, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return icu::UnicodeString(text, length);
}

// Aliases and parents are few levels deep; the bound only stops a cycle in
// damaged data.
constexpr int kMostInheritanceSteps = 16;

struct InheritedText {
  icu::UnicodeString text;
  bool from_root = false;
};

// The string at a resource path of the locale, inherited where the locale
// itself has none, item by item as ICU's own formatters inherit: from the
// bundle an alias names ("%%ALIAS"), else from the parent its data names
// ("%%Parent"), else from the locale id without its last part, up to root.
std::optional<InheritedText> inherited(const char* locale_id, const std::string& path) {
  std::string locale = locale_id;
  for (int step = 0; step < kMostInheritanceSteps; ++step) {
    UErrorCode status = U_ZERO_ERROR;
    const Bundle data(ures_openDirect(nullptr, locale.c_str(), &status));
    if (U_SUCCESS(status)) {
      if (const auto alias = own_text(data.getAlias(), "%%ALIAS")) {
        locale = ascii_text(*alias);
        continue;
      }
      if (auto text = own_text(data.getAlias(), path)) return InheritedText{*text, locale == "root"};
      if (const auto parent = own_text(data.getAlias(), "%%Parent")) {
        locale = ascii_text(*parent);
        continue;
      }
    }
    if (locale == "root") return std::nullopt;
    char parent[ULOC_FULLNAME_CAPACITY] = {};
    status = U_ZERO_ERROR;
    uloc_getParent(locale.c_str(), parent, sizeof parent, &status);
    locale = U_SUCCESS(status) && parent[0] != '\0' ? parent : "root";
  }
  return std::nullopt;
}

std::optional<icu::UnicodeString> inherited_text(const char* locale_id, const std::string& path) {
  std::optional<InheritedText> found = inherited(locale_id, path);
  if (!found) return std::nullopt;
  return found->text;
}

struct NumberingSystem {
  std::string name;
  icu::UnicodeString digits;  // the ten digits; empty for a system that spells numbers out
};

// What the locale's own numbering system is and which digits it writes.
std::optional<NumberingSystem> numbering_system(const char* locale_id) {
  NumberingSystem system{"latn", {}};
  if (const auto name = inherited_text(locale_id, "NumberElements/default");
      name && name->length() > 0 && name->length() < ULOC_KEYWORDS_CAPACITY) {
    // Numbering system names are ASCII letters.
    const std::u16string text = to_u16(*name);
    system.name.assign(text.begin(), text.end());
  }
  UErrorCode status = U_ZERO_ERROR;
  icu::LocalUResourceBundlePointer systems(ures_openDirect(nullptr, "numberingSystems", &status));
  icu::LocalUResourceBundlePointer table(ures_getByKey(systems.getAlias(), "numberingSystems", nullptr, &status));
  icu::LocalUResourceBundlePointer entry(ures_getByKey(table.getAlias(), system.name.c_str(), nullptr, &status));
  std::int32_t length = 0;
  const UChar* description = ures_getStringByKey(entry.getAlias(), "desc", &length, &status);
  icu::LocalUResourceBundlePointer field(ures_getByKey(entry.getAlias(), "radix", nullptr, &status));
  const std::int32_t radix = ures_getInt(field.getAlias(), &status);
  ures_getByKey(entry.getAlias(), "algorithmic", field.getAlias(), &status);
  const bool algorithmic = ures_getInt(field.getAlias(), &status) == 1;
  if (U_FAILURE(status)) return std::nullopt;
  if (radix == 10 && !algorithmic) system.digits.setTo(description, length);
  return system;
}

// A number element of the locale's numbering system, else of the Latin one,
// as ICU falls back when a system's data lacks an element. Root gives most
// systems the Latin elements of the locale that asks, by aliases that the
// stable interface resolves against root itself: so a root element of
// another system that equals root's Latin one stands for the locale's own
// Latin element.
std::optional<icu::UnicodeString> number_element(const char* locale_id, const std::string& system,
                                                 const char* item) {
  const std::string latin_path = std::string("NumberElements/latn/") + item;
  if (system != "latn") {
    const std::optional<InheritedText> own = inherited(locale_id, "NumberElements/" + system + "/" + item);
    if (own && !(own->from_root && own->text == inherited_text("root", latin_path))) return own->text;
  }
  return inherited_text(locale_id, latin_path);
}

// The parts of a decimal pattern ("#,##0.###", "#,##,##0.###;(#)") that the
// Windows items describe.
struct DecimalPattern {
  std::vector<std::size_t> integer_groups;  // digit counts between the grouping commas
  bool leading_zero = false;
  std::u16string positive_prefix, positive_suffix;
  std::optional<std::u16string> negative_prefix, negative_suffix;  // a negative subpattern's
};

bool is_pattern_digit(char16_t c) { return c == u'#' || c == u'@' || (c >= u'0' && c <= u'9'); }
bool is_number_part(char16_t c) { return is_pattern_digit(c) || c == u',' || c == u'.'; }

// An affix up to the number part or the end of its subpattern, with quoting
// undone and the minus placeholder replaced by the locale's sign.
std::u16string affix_text(const std::u16string& pattern, std::size_t& at, const std::u16string& minus) {
  std::u16string text;
  bool quoted = false;
  for (; at < pattern.size(); ++at) {
    const char16_t c = pattern[at];
    if (c == u'\'') {
      if (at + 1 < pattern.size() && pattern[at + 1] == u'\'') {
        text += u'\'';
        ++at;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && (c == u';' || is_number_part(c))) {
      break;
    } else if (!quoted && c == u'-') {
      text += minus;
    } else {
      text += c;
    }
  }
  return text;
}

DecimalPattern parse_decimal_pattern(const std::u16string& pattern, const std::u16string& minus) {
  DecimalPattern parsed;
  std::size_t at = 0;
  parsed.positive_prefix = affix_text(pattern, at, minus);
  parsed.integer_groups.push_back(0);
  bool fraction = false;
  for (; at < pattern.size() && is_number_part(pattern[at]); ++at) {
    const char16_t c = pattern[at];
    if (c == u'.') fraction = true;
    if (fraction) continue;
    if (c == u',') {
      parsed.integer_groups.push_back(0);
    } else {
      ++parsed.integer_groups.back();
      if (c != u'#' && c != u'@') parsed.leading_zero = true;
    }
  }
  parsed.positive_suffix = affix_text(pattern, at, minus);
  if (at < pattern.size() && pattern[at] == u';') {
    ++at;
    parsed.negative_prefix = affix_text(pattern, at, minus);
    while (at < pattern.size() && is_number_part(pattern[at])) ++at;
    parsed.negative_suffix = affix_text(pattern, at, minus);
  }
  return parsed;
}

std::u16string grouping_text(const DecimalPattern& pattern) {
  const std::vector<std::size_t>& groups = pattern.integer_groups;
  const std::size_t primary = groups.size() >= 2 ? groups.back() : 0;
  if (primary == 0) return u"0";
  const std::size_t secondary = groups.size() >= 3 ? groups[groups.size() - 2] : 0;
  if (secondary == 0 || secondary == primary) return decimal_text(primary) + u";0";
  return decimal_text(primary) + u";" + decimal_text(secondary) + u";0";
}

std::u16string negative_order_text(const DecimalPattern& pattern, const std::u16string& sign) {
  const std::u16string prefix = strip_bidi_marks(pattern.negative_prefix.value_or(sign + pattern.positive_prefix));
  const std::u16string suffix = strip_bidi_marks(pattern.negative_suffix.value_or(pattern.positive_suffix));
  if (prefix == u"(" && suffix == u")") return u"0";
  if (prefix == sign + u" ") return u"2";
  if (prefix.empty() && suffix == sign) return u"3";
  if (prefix.empty() && suffix == u" " + sign) return u"4";
  return u"1";
}

// Reads the number items from the locale's resources the way ICU's number
// symbols and default decimal format read them, without building a
// formatter: that would load far more of ICU and the locale's currency data.
std::optional<std::u16string> number_item(const icu::Locale& locale, LocaleItem item) {
  const char* locale_id = locale.getBaseName();
  const std::optional<NumberingSystem> system = numbering_system(locale_id);
  // A system that spells numbers out has no decimal format.
  if (!system || system->digits.isEmpty()) return std::nullopt;
  auto symbol = [&](const char* key, const char16_t* last_resort) {
    return to_u16(number_element(locale_id, system->name, key).value_or(icu::UnicodeString(last_resort)));
  };
  const std::u16string minus = strip_bidi_marks(symbol("symbols/minusSign", u"-"));
  auto pattern = [&] {
    const auto text = number_element(locale_id, system->name, "patterns/decimalFormat");
    return parse_decimal_pattern(to_u16(text.value_or(icu::UnicodeString())), minus);
  };
  switch (item) {
    case LocaleItem::kGrouping:
      return grouping_text(pattern());
    case LocaleItem::kLeadingZero:
      return pattern().leading_zero ? u"1" : u"0";
    case LocaleItem::kNativeDigits:
      return to_u16(system->digits);
    case LocaleItem::kDecimalSeparator:
      return symbol("symbols/decimal", u".");
    case LocaleItem::kThousandSeparator:
      return symbol("symbols/group", u",");
    case LocaleItem::kFractionDigits:
      // ICU keeps no such setting; 2 is the Windows value for nearly every locale.
      return u"2";
    case LocaleItem::kNegativeSign:
      return minus;
    case LocaleItem::kNegativeOrder:
      return negative_order_text(pattern(), minus);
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
