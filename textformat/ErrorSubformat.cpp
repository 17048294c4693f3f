// SPDX-License-Identifier: Apache-2.0
#include "textformat/ErrorSubformat.h"

namespace TextFormat {

// Appends an error argument's rendering through a formatter kept for later calls; other kinds add
// nothing, since error() would throw for them.
void ErrorSubformat::format(std::u16string& output, const MessageArgument& argument,
                            const PlaceholderFields&) {
  if (argument.kind() != MessageArgument::kError) return;
  if (!formatter_) formatter_ = CreateErrorFormat();
  output += formatter_->Format(argument.error());
}

}  // namespace TextFormat
