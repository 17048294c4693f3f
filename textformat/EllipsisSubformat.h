// SPDX-License-Identifier: Apache-2.0
#pragma once
// "ellipsis": shortens a string to about the style's width, cutting at a
// word boundary and adding "...". A negative width also pads the message so
// far with blanks to that column (at most column 65535).

#include "textformat/Subformat.h"

namespace TextFormat {

class EllipsisSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;
};

}  // namespace TextFormat
