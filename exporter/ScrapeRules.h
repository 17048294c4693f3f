// SPDX-License-Identifier: Apache-2.0
#pragma once
// The small rules of serving: where to listen and how long a scrape may
// take.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace Exporter {

// The port no other common exporter takes.
inline constexpr int kDefaultPort = 9934;
inline constexpr const char* kDefaultHost = "127.0.0.1";

struct ListenAddress {
  std::string host;  // numeric, without brackets
  int port = kDefaultPort;
};

// "[ADDRESS]:PORT": an IPv4 address or a bracketed IPv6 address, either
// part left out for its default (":9000", "[::1]:", ":" and "" all work);
// nullopt with problem set otherwise. The host is checked to be numeric
// when it is bound.
std::optional<ListenAddress> parse_listen_address(std::string_view text, std::string& problem);

// A scrape's time: the X-Prometheus-Scrape-Timeout-Seconds header less half
// a second for the answer's way back (half the header when that leaves
// less), capped by the account's --timeout; the timeout alone without a
// usable header.
std::chrono::milliseconds scrape_time(const std::optional<std::string>& header,
                                      std::chrono::milliseconds account_timeout);

}  // namespace Exporter
