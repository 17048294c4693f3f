// SPDX-License-Identifier: Apache-2.0
#pragma once
// The reachability check of many hosts at once: every name is looked up at
// the same time, and their addresses are tried with at most a given number
// of connection attempts under way, each bounded by the connect timeout and
// all of it by one deadline. Each connection is closed as soon as it is
// made.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Network {

struct ProbeTarget {
  std::string host;
  std::int32_t port;
};

struct ProbeLimits {
  std::size_t parallel;  // connection attempts under way at once, at least 1
  std::chrono::milliseconds connect_timeout;
  std::chrono::steady_clock::time_point deadline;
};

struct AddressProbe {
  std::string address;  // numeric text
  // "ok", "refused", "timeout", "unreachable" or the system error's name.
  std::string outcome;
  // From the start of the attempt to its end, or to the deadline; none when
  // no attempt was started.
  std::optional<double> connect_seconds;

  bool ok() const { return outcome == kOk; }
  static constexpr const char* kOk = "ok";
};

struct HostProbe {
  // "ok" (every address connected), "failed" (some address did not),
  // "unresolved" (the name gave no address) or "timeout" (its look-up had
  // not ended by the deadline).
  std::string outcome;
  // In byte order of the address text; of addresses with one text, the
  // last in the resolver's order counts.
  std::vector<AddressProbe> addresses;

  bool ok() const { return outcome == AddressProbe::kOk; }
};

// One result per target, in the targets' order. What the deadline or an
// interrupt signal cuts short is reported as "timeout".
std::vector<HostProbe> ProbeHosts(const std::vector<ProbeTarget>& targets, const ProbeLimits& limits);

}  // namespace Network
