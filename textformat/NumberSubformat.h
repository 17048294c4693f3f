// SPDX-License-Identifier: Apache-2.0
#pragma once
// "number": integers and reals by the style. "integer" formats with the ICU
// decimal pattern in the extra field ({0,number,integer,#0.00}), "hex" in
// upper-case hexadecimal, "simple" in plain digits ("%.9f" for reals); any
// other style, or none, in the user's locale form.

#include <memory>

#include "textformat/NumberFormat.h"
#include "textformat/Subformat.h"

namespace TextFormat {

class NumberSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  std::unique_ptr<NumberFormat> numbers_;  // made on first use
};

}  // namespace TextFormat
