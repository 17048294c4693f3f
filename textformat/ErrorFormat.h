// SPDX-License-Identifier: Apache-2.0
#pragma once
// The indented, several-line rendering of an error inside formatted
// messages: text, code, named values, site tag, then each reason.

#include <memory>
#include <string>

#include "common/Error.h"

namespace TextFormat {

class ErrorFormat {
 public:
  virtual ~ErrorFormat() = default;
  // Formats the reasons through this same virtual call, so a derived
  // formatter formats the whole chain.
  virtual std::u16string Format(const Common::Error& error) const = 0;
};

std::unique_ptr<ErrorFormat> CreateErrorFormat();

}  // namespace TextFormat
