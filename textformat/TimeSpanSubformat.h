// SPDX-License-Identifier: Apache-2.0
#pragma once
// "time_span": a count of milliseconds as hours:minutes:seconds.

#include <memory>

#include "textformat/Subformat.h"
#include "textformat/TimeSpanFormat.h"

namespace TextFormat {

class TimeSpanSubformat final : public Subformat {
 public:
  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  std::unique_ptr<TimeSpanFormat> spans_;  // made on first use
};

}  // namespace TextFormat
