// SPDX-License-Identifier: Apache-2.0
#include "app/Probe.h"

#include <cstdio>

#include "common/VisibleText.h"
#include "network/SocketAddress.h"
#include "network/TCPSocket.h"
#include "platform/Interrupts.h"

namespace {

constexpr std::size_t kAddressTextSize = 500;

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
  Network::AddressList addresses;
  // A name with a NUL inside would be resolved only up to the NUL, checking
  // another host than the one reported.
  const bool resolved = host.find('\0') == std::string::npos &&
                        Network::Resolve(addresses, host.c_str(), Network::kAnyFamily,
                                         Network::kStreamType, 0, port);
  if (!resolved) {
    // A lookup cut short by an interrupt tells nothing about the name.
    if (Platform::pending_interrupt() == 0) ReportUnresolved(host);
    return kProbeUnresolved;
  }

  std::int32_t result = kProbeReached;
  for (const Network::SocketAddress& address : addresses) {
    // An interrupted run does not wait for the remaining addresses.
    if (Platform::pending_interrupt() != 0) return kProbeUnreachable;
    const Network::TCPSocket socket(address, timeout_ms);
    char text[kAddressTextSize] = {};
    Network::ToText(address, text, sizeof text, false);
    const bool connected = socket.Handle() != Network::kInvalidSocket;
    results[text] = connected;
    if (!connected) result = kProbeUnreachable;
  }
  return result;
}
