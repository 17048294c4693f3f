// SPDX-License-Identifier: Apache-2.0
#pragma once
// The message-format engine: a pattern of literal text with placeholders
// {index}, {index,type}, {index,type,style} or {index,type,style,extra}, and
// an argument list. Placeholders may nest; U+F800 quotes text. Bad
// placeholders never raise: an unreadable or out-of-range index is shown as
// written in braces, an unknown type shows nothing.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "textformat/MessageArgument.h"

namespace TextFormat {

// The quote mark of the pattern grammar.
inline constexpr char16_t kQuoteMark = u'\uF800';

class MessageFormat {
 public:
  virtual ~MessageFormat() = default;
  // Clears output, formats the whole pattern into it and returns it. The
  // argument array must outlive the call.
  virtual std::u16string& format(std::u16string& output, std::u16string_view pattern,
                                 const MessageArgument* arguments, std::size_t count) = 0;
};

// A new engine with every sub-format registered.
std::unique_ptr<MessageFormat> create_message_format();

// Formats with a fresh engine; nothing is kept between calls.
std::u16string format_message(std::u16string_view pattern, const MessageArgument* arguments,
                              std::size_t count);
// The same with one signed argument holding value zero-extended to 64 bits.
std::u16string format_message(std::u16string_view pattern, std::uint32_t value);

}  // namespace TextFormat
