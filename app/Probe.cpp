// SPDX-License-Identifier: Apache-2.0
#include "app/Probe.h"

#include <chrono>
#include <cstdio>

#include "common/VisibleText.h"
#include "network/ParallelProbe.h"
#include "platform/Interrupts.h"

namespace {

// Standard output is flushed first so that the message lands on the line the
// caller has left open for this host.
void ReportUnresolved(const std::string& host) {
  std::fflush(stdout);
  std::fputs("ERROR: Can't resolve ", stderr);
  std::fputs(Common::visible_text(host).c_str(), stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
}

}  // namespace

std::int32_t ProbeHost(const std::string& host, std::int32_t port, std::uint32_t timeout_ms,
                       AddressResults& results) {
  // One address after the other, each for up to the time-out, and no
  // deadline over them all; an address no socket can be made for is not
  // reached.
  const Network::ProbeLimits limits{1, std::chrono::milliseconds(timeout_ms),
                                    std::chrono::steady_clock::time_point::max(), true};
  const Network::HostProbe probe = Network::ProbeHosts({{host, port}}, limits).front();
  // Only an interrupt cuts a probe without a deadline short, and a look-up
  // cut short tells nothing about the name.
  if (probe.outcome == "timeout") return kProbeUnresolved;
  if (probe.outcome == "unresolved" || probe.outcome == "invalid-port") {
    if (Platform::pending_interrupt() == 0) ReportUnresolved(host);
    return kProbeUnresolved;
  }
  for (const Network::AddressProbe& address : probe.addresses)
    if (address.outcome != "not-tried") results[address.address] = address.ok();
  return probe.ok() ? kProbeReached : kProbeUnreachable;
}
