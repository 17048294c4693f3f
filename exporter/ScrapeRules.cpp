// SPDX-License-Identifier: Apache-2.0
#include "exporter/ScrapeRules.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Exporter {

namespace {

// For a header of exactly 1 s this and the half rule in scrape_time agree; below that the half
// leaves more.
constexpr double kAnswerSeconds = 0.5;

// The whole text must be digits in range: "80x" stops early, "99999999999" overflows int, "+80"
// does not parse, and "-1" parses but fails the range.
std::optional<int> port_number(std::string_view text) {
  int port = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (failure != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

}  // namespace

// Starts from the defaults and overwrites only the parts given, so ":9000" keeps the default host.
// problem is set only on failure.
std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string& problem) {
  ListenAddress address{kDefaultHost, kDefaultPort};
  if (text.empty()) return address;
  std::string_view host;
  std::string_view port;
  if (text.front() == '[') {
    const std::size_t close = text.find(']');
    // After the bracket may come nothing or a colon: "[::1]" passes, "[::1]9000" does not.
    if (close == std::string_view::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
      problem = "an IPv6 address goes in brackets before the colon: [::1]:PORT";
      return std::nullopt;
    }
    host = text.substr(1, close - 1);
    // In "[::1]:9000" the bracket closes at 4, so the port starts at 6. For "[::1]", of size 5,
    // min gives 5 and an empty port; substr(6) would throw.
    port = text.substr(std::min(close + 2, text.size()));
  } else {
    const std::size_t colon = text.rfind(':');
    // Two different colons mean an unbracketed IPv6 address such as "::1", where host and port
    // cannot be told apart.
    if (colon == std::string_view::npos || text.find(':') != colon) {
      problem = "the address must be ADDRESS:PORT, with an IPv6 address in brackets";
      return std::nullopt;
    }
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
  }
  if (!host.empty()) address.host = std::string(host);
  if (!port.empty()) {
    const std::optional<int> number = port_number(port);
    if (!number) {
      problem = "the port must be a number from 1 to 65535";
      return std::nullopt;
    }
    address.port = *number;
  }
  return address;
}

std::chrono::milliseconds scrape_time(const std::optional<std::string>& header,
                                      std::chrono::milliseconds account_timeout) {
  if (!header) return account_timeout;
  double seconds = 0;
  const auto [end, failure] = std::from_chars(header->data(), header->data() + header->size(), seconds);
  // std::from_chars accepts "inf" and "nan", hence the check for a finite value; "10s" fails
  // because text is left over.
  if (failure != std::errc() || end != header->data() + header->size() || !std::isfinite(seconds) || !(seconds > 0))
    return account_timeout;
  // A header of 10 leaves 9.5 s; one of 0.6 leaves 0.3 s, as 0.1 would be less than half.
  const double left = std::max(seconds - kAnswerSeconds, seconds / 2);
  // Compared as doubles before any conversion, so a huge header such as 1e300 never reaches the
  // cast to long long, which could not hold it.
  if (left * 1000 >= static_cast<double>(account_timeout.count())) return account_timeout;
  // A header of 0.001 comes to half a millisecond, which the cast makes 0; the minimum of 1 ms
  // keeps the time positive.
  return std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(static_cast<long long>(left * 1000)));
}

}  // namespace Exporter
