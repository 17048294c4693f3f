// SPDX-License-Identifier: Apache-2.0
#include "textformat/NumberSubformat.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/locid.h>

#include "common/Widen.h"
#include "platform/UnicodeDataHook.h"
#include "textformat/MessageFormat.h"
#include "textformat/NumberText.h"
#include "textformat/SimpleSubformat.h"

namespace TextFormat {
namespace {

// Formats numeric arguments by the trimmed, case-sensitive style name: through an ICU pattern, as
// hexadecimal, as plain digits, or in the locale form for any other style. The plain form is also
// the fallback when ICU refuses a pattern. Arguments that are not numbers add nothing; that test
// relies on the three numeric kinds having the lowest kind numbers.
bool is_number(const MessageArgument& argument) {
  return argument.kind() <= MessageArgument::kUnsigned;
}

std::u16string simple_text(const MessageArgument& argument) {
  switch (argument.kind()) {
    case MessageArgument::kReal:
      return fixed_point_text(argument.real());
    case MessageArgument::kSigned:
      return Common::widen(std::to_string(argument.signed_value()));
    // Means unsigned, because format has already turned away the kinds that are not numbers.
    default:
      return Common::widen(std::to_string(argument.unsigned_value()));
  }
}

// A negative value is a minus sign and its magnitude, so -255 gives "-FF". A real gives empty
// text.
std::u16string hex_text(const MessageArgument& argument) {
  switch (argument.kind()) {
    case MessageArgument::kSigned: {
      const std::int64_t value = argument.signed_value();
      // Negating in unsigned arithmetic also gives the magnitude of INT64_MIN.
      if (value < 0) return u"-" + hex_digits(0 - static_cast<std::uint64_t>(value));
      return hex_digits(static_cast<std::uint64_t>(value));
    }
    case MessageArgument::kUnsigned:
      return hex_digits(argument.unsigned_value());
    default:
      return {};
  }
}

// Formats with the ICU decimal pattern and the symbols of ICU's default
// locale; the "simple" form when ICU rejects the pattern.
std::u16string pattern_text(const MessageArgument& argument, const std::u16string& extra) {
  // The pattern's quote marks served only to keep its commas from the
  // placeholder grammar; ICU would print them.
  std::u16string pattern;
  // Unquoted, "#,##0" would arrive here as "###0", because the placeholder reader drops further
  // commas once it is in the extra field.
  for (char16_t c : extra) {
    if (c != kQuoteMark) pattern += c;
  }
  Platform::prepare_unicode_data();
  UErrorCode status = U_ZERO_ERROR;
  // The DecimalFormat below adopts this object, so it must not be deleted here.
  auto* symbols = new icu::DecimalFormatSymbols(icu::Locale::getDefault(), status);
  icu::DecimalFormat format(icu::UnicodeString(pattern.data(), static_cast<int32_t>(pattern.size())),
                            symbols, status);
  // One check covers both constructors, since ICU calls do nothing once status holds a failure.
  // Warnings, such as falling back to default locale data, do not count as failures.
  if (U_FAILURE(status)) return simple_text(argument);
  icu::UnicodeString text;
  switch (argument.kind()) {
    case MessageArgument::kReal:
      format.format(argument.real(), text);
      break;
    case MessageArgument::kSigned:
      format.format(static_cast<int64_t>(argument.signed_value()), text);
      break;
    default:
      format.format(static_cast<int64_t>(argument.unsigned_value()), text);
      break;
  }
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

}  // namespace

void NumberSubformat::format(std::u16string& output, const MessageArgument& argument,
                             const PlaceholderFields& fields) {
  if (!is_number(argument)) return;
  std::u16string style = fields.style;
  trim_blanks(style);
  if (style == u"integer") {
    // The extra field is passed untrimmed, so blanks around the pattern become part of it.
    output += pattern_text(argument, fields.extra);
  } else if (style == u"hex") {
    output += hex_text(argument);
  } else if (style == u"simple") {
    output += simple_text(argument);
  } else {
    if (!numbers_) numbers_ = make_number_format();
    append_locale_number(output, argument, *numbers_);
  }
}

}  // namespace TextFormat
