// SPDX-License-Identifier: Apache-2.0
#pragma once
// The reachability check of one host: resolve it, then try a TCP connection
// to each of its addresses in turn.

#include <cstdint>
#include <map>
#include <string>

// Address text to "a connection was made", in byte order of the text.
using AddressResults = std::map<std::string, bool>;

constexpr std::int32_t kProbeReached = 0;       // every address accepted
constexpr std::int32_t kProbeUnresolved = 3;    // the name did not resolve
constexpr std::int32_t kProbeUnreachable = 4;   // some address did not accept

// Records the outcome of each address in results (a repeated address text
// keeps the last outcome) and sums it up in one of the codes above. A name
// that does not resolve is reported on standard error and leaves results
// unchanged. Each connection is closed as soon as it is made.
std::int32_t ProbeHost(const std::string& host, std::int32_t port, std::uint32_t timeout_ms,
                       AddressResults& results);
