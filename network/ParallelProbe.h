// SPDX-License-Identifier: Apache-2.0
#pragma once
// The reachability check of many hosts at once: every name is looked up at
// the same time, and their addresses are tried with at most a given number
// of connection attempts under way, each bounded by the connect timeout and
// all of it by one deadline. Each connection is closed as soon as it is
// made.
//
// Each attempt under way holds a descriptor. When the process has none left
// (EMFILE, or ENFILE for the system), an attempt waits until another one
// ends and then starts; only when nothing is under way that could free one
// does the probe end in kNoDescriptorError, with the system's code as its
// reason: the check's own limit, not the hosts' fault (unless the limits say
// that such an attempt fails).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Network {

// No descriptor could be had for a connection attempt while none was under
// way.
inline constexpr std::uint32_t kNoDescriptorError = 0x650001;

// Descriptors a run holds besides its connection attempts: standard
// streams, resource files, the look-ups' pipe and their resolvers' sockets.
inline constexpr std::uint64_t kDescriptorsBesidesAttempts = 64;

// The attempts under way at once that an open-file limit leaves room for:
// parallel, or fewer, at least 1.
std::size_t ParallelWithin(std::size_t parallel, std::uint64_t open_file_limit);

// The port a decimal number text names ("443", "443.0", "4.43e2"), or -1
// when it is not a whole number from 0 to 65535.
std::int32_t PortFromText(std::string_view text);

struct ProbeTarget {
  std::string host;
  // Outside 0..65535 the target is not looked up: "invalid-port".
  std::int32_t port;
};

struct ProbeLimits {
  std::size_t parallel;  // connection attempts under way at once, at least 1
  std::chrono::milliseconds connect_timeout;
  std::chrono::steady_clock::time_point deadline;  // time_point::max(): none
  // With nothing under way that could free a descriptor, an attempt without
  // one fails (its outcome the system error's name) instead of ending the
  // probe in kNoDescriptorError.
  bool shortage_fails_attempt = false;
};

struct AddressProbe {
  std::string address;  // numeric text
  // "ok", "refused", "timeout", "unreachable", the system error's name, or
  // "not-tried" (the deadline came before the attempt could start).
  std::string outcome;
  // From the start of the attempt to its end, or to the deadline; none when
  // no attempt was started.
  std::optional<double> connect_seconds;

  bool ok() const { return outcome == kOk; }
  static constexpr const char* kOk = "ok";
};

struct HostProbe {
  // "ok" (every address connected), "failed" (some address did not),
  // "not-tried" (none failed, but some were not tried), "unresolved" (the
  // name gave no address), "timeout" (its look-up had not ended by the
  // deadline) or "invalid-port" (its port is outside 0..65535).
  std::string outcome;
  // In byte order of the address text; of addresses with one text, the
  // last in the resolver's order counts.
  std::vector<AddressProbe> addresses;

  bool ok() const { return outcome == AddressProbe::kOk; }
};

// One result per target, in the targets' order. What the deadline or an
// interrupt signal cuts short is reported as "timeout", or "not-tried" when
// it never started. Raises kNoDescriptorError (see above).
std::vector<HostProbe> ProbeHosts(std::vector<ProbeTarget> targets, const ProbeLimits& limits);

}  // namespace Network
