// SPDX-License-Identifier: Apache-2.0
#include "textformat/TimeSubformat.h"

#include "textformat/NumberText.h"

namespace TextFormat {
namespace {

// Appends a time argument's text, choosing the formatter by the trimmed, case-sensitive style
// name.
Common::TimeStyle time_style(std::u16string style) {
  trim_blanks(style);
  if (style == u"short") return Common::TimeStyle::kShort;
  if (style == u"long") return Common::TimeStyle::kLong;
  return Common::TimeStyle::kFull;
}

}  // namespace

void TimeSubformat::format(std::u16string& output, const MessageArgument& argument,
                           const PlaceholderFields& fields) {
  if (argument.kind() != MessageArgument::kTime) return;
  const Common::TimeStyle style = time_style(fields.style);
  // The null test is needed because style_ starts as kFull, which a first call may ask for. The
  // kind never changes, so comparing styles is enough.
  if (!times_ || style != style_) {
    times_ = Common::make_time_format(style, kind_);
    style_ = style;
  }
  output += times_->format(argument.time());
}

}  // namespace TextFormat
