// SPDX-License-Identifier: Apache-2.0
#pragma once
// "path_ellipsis": shortens a path to the style's length by replacing middle
// directories with "...": C:\a\b\c\d\e\file.txt at 20 is C:\a\...\e\file.txt.

#include "textformat/Subformat.h"

namespace TextFormat {

class PathEllipsisSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;
};

}  // namespace TextFormat
