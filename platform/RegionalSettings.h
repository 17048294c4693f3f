// SPDX-License-Identifier: Apache-2.0
#pragma once
// The user's regional settings, answered in the text forms of the Windows
// locale information items the formatters were designed around.
//
// The locale is the one the environment names: LC_ALL, then the category's
// own variable (LC_NUMERIC for numbers, LC_TIME for dates and times), then
// LANG; an empty variable counts as unset. Unset, "C" and "POSIX" (with any
// codeset) mean the POSIX locale, and so does a name ICU has no data for
// (neither for it nor for its language) or finds bogus. Its data comes from ICU, so no system
// locales need to be generated.

#include <optional>
#include <string>

namespace Platform {

enum class LocaleCategory { kNumbers, kTimes };

enum class LocaleItem {
  kGrouping,           // "3;0", "3;2;0", "0" (no grouping)
  kLeadingZero,        // "1" when values below 1 keep their 0, else "0"
  kNativeDigits,       // the ten digits of the locale
  kDecimalSeparator,
  kThousandSeparator,
  kFractionDigits,     // default digits after the decimal separator
  kNegativeSign,
  kNegativeOrder,      // "0" (1.1), "1" -1.1, "2" - 1.1, "3" 1.1-, "4" 1.1 -
  kShortDate,          // date pattern: d dd ddd dddd M MM MMM MMMM y yy yyyy g 'text'
  kLongDate,
  kTimeFormat,         // time pattern: h hh H HH m mm s ss t tt 'text'
};

// The ICU locale id of the user's locale for the category, read from the
// environment at every call.
std::string user_locale_id(LocaleCategory category);

// The locale id for the values of LC_ALL, the category variable and LANG
// (each null when unset), as described above.
std::string locale_id_from_environment(const char* lc_all, const char* lc_category,
                                       const char* lang);

// The item's text for the locale; nullopt when ICU cannot supply it.
std::optional<std::u16string> locale_info(const std::string& locale_id, LocaleItem item);

}  // namespace Platform
