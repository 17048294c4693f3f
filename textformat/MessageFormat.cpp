// SPDX-License-Identifier: Apache-2.0
#include "textformat/MessageFormat.h"

#include <map>
#include <vector>

#include "textformat/ChoiceSubformat.h"
#include "textformat/ConcordSubformat.h"
#include "textformat/EllipsisSubformat.h"
#include "textformat/ErrorSubformat.h"
#include "textformat/NumberSubformat.h"
#include "textformat/NumberText.h"
#include "textformat/PathEllipsisSubformat.h"
#include "textformat/SimpleSubformat.h"
#include "textformat/SizeSubformat.h"
#include "textformat/Subformat.h"
#include "textformat/TimeSpanSubformat.h"
#include "textformat/TimeSubformat.h"

namespace TextFormat {

namespace {

// Field numbers while a placeholder is read.
enum Field : int { kLiteral = 0, kIndex = 1, kType = 2, kStyle = 3, kExtra = 4 };

std::u16string& field(PlaceholderFields& fields, int f) {
  switch (f) {
    case kLiteral: return fields.literal;
    case kIndex: return fields.index;
    case kType: return fields.type;
    case kStyle: return fields.style;
    default: return fields.extra;
  }
}

// The reading state of one placeholder level. Nested placeholders get a
// frame of their own on an explicit stack, so deep nesting cannot exhaust
// the call stack.
struct Frame {
  PlaceholderFields fields;
  int f = kLiteral;
  bool inside = false;
  bool quoted = false;
  std::size_t open = 0;  // position of the opening brace while inside
};

class MessageFormatImpl final : public MessageFormat {
 public:
  MessageFormatImpl();

  std::u16string& format(std::u16string& output, std::u16string_view pattern,
                         const MessageArgument* arguments, std::size_t count) override;

 private:
  void format_placeholder(std::u16string& output, const Frame& frame,
                          const MessageArgument* arguments, std::size_t count);

  SimpleSubformat simple_;
  NumberSubformat number_;
  TimeSubformat date_{Common::TimeKind::kDate};
  TimeSubformat time_{Common::TimeKind::kTime};
  TimeSubformat date_time_{Common::TimeKind::kDateAndTime};
  ChoiceSubformat choice_;
  ConcordSubformat concord_;
  SizeSubformat size_;
  EllipsisSubformat ellipsis_;
  PathEllipsisSubformat path_ellipsis_;
  ErrorSubformat error_;
  TimeSpanSubformat time_span_;
  // Names compare unit by unit, so lookup is exact and case-sensitive.
  std::map<std::u16string, Subformat*, std::less<>> registry_;
};

MessageFormatImpl::MessageFormatImpl()
    : registry_{
          {u"number", &number_},
          {u"date", &date_},
          {u"time", &time_},
          {u"date_time", &date_time_},
          {u"choice", &choice_},
          {u"concord", &concord_},
          {u"size", &size_},
          {u"ellipsis", &ellipsis_},
          {u"path_ellipsis", &path_ellipsis_},
          {u"error", &error_},
          {u"time_span", &time_span_},
      } {}

void MessageFormatImpl::format_placeholder(std::u16string& output, const Frame& frame,
                                           const MessageArgument* arguments,
                                           std::size_t count) {
  const PlaceholderFields& fields = frame.fields;
  output += fields.literal;
  const std::optional<std::uint64_t> index = parse_number_text(fields.index);
  if (!index || *index >= count) {
    output += u'{';
    output += fields.index;
    output += u'}';
    return;
  }
  const MessageArgument& argument = arguments[*index];
  if (frame.f <= kIndex) {
    simple_.format(output, argument, fields);
    return;
  }
  std::u16string type = fields.type;
  trim_blanks(type);
  const auto found = registry_.find(type);
  if (found != registry_.end()) found->second->format(output, argument, fields);
}

std::u16string& MessageFormatImpl::format(std::u16string& output, std::u16string_view pattern,
                                          const MessageArgument* arguments, std::size_t count) {
  output.clear();
  // stack[0] reads the pattern's top level into output; every further frame
  // is a nested placeholder whose result goes into its parent's current field.
  std::vector<Frame> stack(1);
  std::u16string nested_output;
  for (std::size_t pos = 0; pos < pattern.size(); ++pos) {
    const char16_t c = pattern[pos];
    Frame& frame = stack.back();
    if (c == kQuoteMark) {
      frame.quoted = !frame.quoted;
      // Inside a placeholder the mark stays, so a sub-format sees the quoting.
      if (frame.f != kLiteral) field(frame.fields, frame.f) += c;
    } else if (frame.quoted) {
      field(frame.fields, frame.f) += c;
    } else if (c == u'{') {
      if (frame.inside) {
        stack.emplace_back();
      }
      Frame& opened = stack.back();
      opened.f = kIndex;
      opened.inside = true;
      opened.open = pos;
    } else if (c == u',' && frame.inside) {
      if (frame.f < kExtra) ++frame.f;
    } else if (c == u'}' && frame.inside) {
      if (stack.size() == 1) {
        format_placeholder(output, frame, arguments, count);
        frame = Frame{};
      } else {
        nested_output.clear();
        format_placeholder(nested_output, frame, arguments, count);
        stack.pop_back();
        Frame& parent = stack.back();
        field(parent.fields, parent.f) += nested_output;
      }
    } else {
      field(frame.fields, frame.f) += c;
    }
  }
  const Frame& top = stack.front();
  if (top.inside) {
    // The pattern ended inside a placeholder: keep everything from its
    // opening brace exactly as written, so no literal text is lost.
    output += top.fields.literal;
    output += pattern.substr(top.open);
  } else {
    output += top.fields.literal;
  }
  return output;
}

}  // namespace

std::unique_ptr<MessageFormat> create_message_format() {
  return std::make_unique<MessageFormatImpl>();
}

std::u16string format_message(std::u16string_view pattern, const MessageArgument* arguments,
                              std::size_t count) {
  std::u16string output;
  create_message_format()->format(output, pattern, arguments, count);
  return output;
}

std::u16string format_message(std::u16string_view pattern, std::uint32_t value) {
  const MessageArgument argument{static_cast<std::int64_t>(value)};
  return format_message(pattern, &argument, 1);
}

}  // namespace TextFormat
