// SPDX-License-Identifier: Apache-2.0
#pragma once
// The interface of the sub-formats that turn one message argument into text,
// steered by the fields of its placeholder.

#include <string>

#include "textformat/MessageArgument.h"

namespace TextFormat {

// The fields the engine collects for one placeholder {index,type,style,extra}.
struct PlaceholderFields {
  std::u16string literal;  // the pattern's literal text since the previous placeholder
  std::u16string index;    // the argument number, as written
  std::u16string type;     // the sub-format name
  std::u16string style;    // the sub-format's style
  std::u16string extra;    // the rest, with further commas removed
};

class Subformat {
 public:
  virtual ~Subformat() = default;
  // Appends the argument's text to output; never clears what is there. An
  // argument of a kind the sub-format does not accept appends nothing.
  virtual void format(std::u16string& output, const MessageArgument& argument,
                      const PlaceholderFields& fields) = 0;
};

}  // namespace TextFormat
