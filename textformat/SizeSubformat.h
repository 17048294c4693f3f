// SPDX-License-Identifier: Apache-2.0
#pragma once
// "size": a number of bytes with a unit; the style "bytes", "KB", "MB", "GB"
// or "TB" fixes the unit, any other style or none picks it by the value.

#include <memory>

#include "textformat/SizeFormat.h"
#include "textformat/Subformat.h"

namespace TextFormat {

class SizeSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  std::unique_ptr<SizeFormat> sizes_;  // made on first use
};

}  // namespace TextFormat
