// SPDX-License-Identifier: Apache-2.0
#pragma once
// The default form of a placeholder without a type: numbers in the locale
// form, strings unchanged, times as short date and time, errors rendered.

#include <memory>

#include "textformat/ErrorFormat.h"
#include "textformat/NumberFormat.h"
#include "textformat/Subformat.h"
#include "textformat/TimeFormat.h"

namespace TextFormat {

// Appends a real, signed or unsigned argument in the locale form of numbers.
void append_locale_number(std::u16string& output, const MessageArgument& argument,
                          const NumberFormat& numbers);

class SimpleSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  // Each made on first use.
  std::unique_ptr<NumberFormat> numbers_;
  std::unique_ptr<Common::TimeFormat> times_;
  std::unique_ptr<ErrorFormat> errors_;
};

}  // namespace TextFormat
