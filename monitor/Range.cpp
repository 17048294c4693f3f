// SPDX-License-Identifier: Apache-2.0
#include "monitor/Range.h"

#include <charconv>

namespace Monitor {

namespace {

// Reads a monitoring threshold from text, tests a number against it and writes it back as text.
// parse_range starts from a default Range, 0 with no upper end, and lets each part of the text
// override one field. text() relies on the same defaults when it shortens its output, so the two
// must change together.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool Range::alerts(std::int64_t value) const {
  const bool within = (!start || value >= *start) && (!end || value <= *end);
  return inside ? within : !within;
}

std::string Range::text() const {
  std::string text = inside ? "@" : "";
  if (!start) {
    // Start 0 is left out only when an end follows: "0:5" becomes "5", but "0:" stays whole, as an
    // empty text would not parse.
    text += "~:";
  } else if (*start != 0 || !end) {
    text += std::to_string(*start) + ":";
  }
  if (end) text += std::to_string(*end);
  return text;
}

std::optional<Range> parse_range(std::string_view text) {
  Range range;
  if (text.starts_with('@')) {
    range.inside = true;
    text.remove_prefix(1);
  }
  const std::size_t colon = text.find(':');
  // Without a colon start keeps its default 0, so "5" means 0 to 5, and "-5" is refused below
  // because 0 is above it.
  if (colon != std::string_view::npos) {
    const std::string_view start = text.substr(0, colon);
    if (start == "~") {
      range.start.reset();
    } else if (!(range.start = whole_number(start))) {
      return std::nullopt;
    }
    text.remove_prefix(colon + 1);
    // "10:" ends here without an upper end; an empty text or a lone "@" has no colon and is
    // refused by whole_number.
    if (text.empty()) return range;
  }
  if (!(range.end = whole_number(text))) return std::nullopt;
  if (range.start && *range.start > *range.end) return std::nullopt;
  return range;
}

}  // namespace Monitor
