// SPDX-License-Identifier: Apache-2.0
#include "textformat/TimeSpanSubformat.h"

#include <limits>

namespace TextFormat {
namespace {

// Truncates toward zero. A value with no 64-bit integer (out of range, not a
// number) gives the x86 "integer indefinite" value, whose low 32 bits are 0,
// instead of an undefined conversion.
std::int64_t truncated(double value) {
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!(value >= -kLimit && value < kLimit)) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

void TimeSpanSubformat::format(std::u16string& output, const MessageArgument& argument,
                               const PlaceholderFields&) {
  std::uint64_t count = 0;
  switch (argument.kind()) {
    case MessageArgument::kReal:
      count = static_cast<std::uint64_t>(truncated(argument.real()));
      break;
    case MessageArgument::kSigned:
      count = static_cast<std::uint64_t>(argument.signed_value());
      break;
    case MessageArgument::kUnsigned:
      count = argument.unsigned_value();
      break;
    default:
      return;
  }
  if (!spans_) spans_ = make_time_span_format();
  output += spans_->format(static_cast<std::uint32_t>(count), false);
}

}  // namespace TextFormat
