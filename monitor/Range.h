// SPDX-License-Identifier: Apache-2.0
#pragma once
// A threshold range of the monitoring-plugins guidelines, over whole
// numbers. It alerts when the value is outside it, or inside it when it
// starts with "@":
//   N      0 to N          N:     N and up
//   ~:N    up to N         N:M    N to M (N not above M)
//   @...   any of them, alerting inside
// A missing end is endless; "~" is the endless lower end.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Monitor {

struct Range {
  std::optional<std::int64_t> start{0};  // none: no lower end
  std::optional<std::int64_t> end;       // none: no upper end
  bool inside = false;                   // alert inside rather than outside

  bool alerts(std::int64_t value) const;
  // The shortest text that parses back to the range: "0:N" is written "N",
  // so that a consumer of the performance data reads what the check used.
  std::string text() const;
};

// None when the text is not a range.
std::optional<Range> parse_range(std::string_view text);

}  // namespace Monitor
