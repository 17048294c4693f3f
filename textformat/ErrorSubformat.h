// SPDX-License-Identifier: Apache-2.0
#pragma once
// "error": an error argument in its several-line rendering.

#include <memory>

#include "textformat/ErrorFormat.h"
#include "textformat/Subformat.h"

namespace TextFormat {

class ErrorSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  std::unique_ptr<ErrorFormat> formatter_;  // made on first use
};

}  // namespace TextFormat
