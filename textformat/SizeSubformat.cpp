// SPDX-License-Identifier: Apache-2.0
#include "textformat/SizeSubformat.h"

#include <optional>

#include "textformat/NumberText.h"

namespace TextFormat {
namespace {

// Formats a numeric message argument as a data size. The style is matched here against the fixed
// unit names, on a trimmed copy that leaves the placeholder's fields unchanged; the match is
// case-sensitive, so "kb" counts as no unit and the value picks one.
std::optional<SizeUnit> fixed_unit(std::u16string style) {
  trim_blanks(style);
  if (style == u"bytes") return SizeUnit::kBytes;
  if (style == u"KB") return SizeUnit::kKilobytes;
  if (style == u"MB") return SizeUnit::kMegabytes;
  if (style == u"GB") return SizeUnit::kGigabytes;
  if (style == u"TB") return SizeUnit::kTerabytes;
  return std::nullopt;
}

}  // namespace

void SizeSubformat::format(std::u16string& output, const MessageArgument& argument,
                           const PlaceholderFields& fields) {
  double bytes = 0;
  switch (argument.kind()) {
    case MessageArgument::kReal:
      bytes = argument.real();
      break;
    case MessageArgument::kSigned:
      bytes = static_cast<double>(argument.signed_value());
      break;
    case MessageArgument::kUnsigned:
      bytes = static_cast<double>(argument.unsigned_value());
      break;
    default:
      return;
  }
  // Reached only for numeric arguments, so other kinds return without creating a formatter; once
  // made, it serves later calls too.
  if (!sizes_) sizes_ = make_size_format();
  const std::optional<SizeUnit> unit = fixed_unit(fields.style);
  output += unit ? sizes_->format_in_unit(bytes, *unit) : sizes_->format_auto(bytes);
}

}  // namespace TextFormat
