// SPDX-License-Identifier: Apache-2.0
#include "textformat/SimpleSubformat.h"

namespace TextFormat {

// Renders an argument by its kind alone, without a style. Numbers go through the shared locale
// helper, which the "number" sub-format also calls and which appends nothing for other kinds.
// Strings are copied unchanged, while times and errors go to formatters that are created when
// first needed and then reused.
void append_locale_number(std::u16string& output, const MessageArgument& argument,
                          const NumberFormat& numbers) {
  switch (argument.kind()) {
    case MessageArgument::kReal:
      output += numbers.format_real(argument.real());
      break;
    case MessageArgument::kSigned:
      output += numbers.format_signed(argument.signed_value());
      break;
    case MessageArgument::kUnsigned:
      output += numbers.format_unsigned(argument.unsigned_value());
      break;
    default:
      break;
  }
}

void SimpleSubformat::format(std::u16string& output, const MessageArgument& argument,
                             const PlaceholderFields&) {
  switch (argument.kind()) {
    case MessageArgument::kReal:
    case MessageArgument::kSigned:
    case MessageArgument::kUnsigned:
      // No fraction digit count is set on this formatter, so reals use the locale's default.
      if (!numbers_) numbers_ = make_number_format();
      append_locale_number(output, argument, *numbers_);
      break;
    case MessageArgument::kString:
      output += argument.string();
      break;
    case MessageArgument::kTime:
      // Style and kind are fixed at creation, so the cached formatter suits every later time
      // argument.
      if (!times_) {
        times_ =
            Common::make_time_format(Common::TimeStyle::kShort, Common::TimeKind::kDateAndTime);
      }
      output += times_->format(argument.time());
      break;
    case MessageArgument::kError:
      if (!errors_) errors_ = CreateErrorFormat();
      output += errors_->Format(argument.error());
      break;
  }
}

}  // namespace TextFormat
