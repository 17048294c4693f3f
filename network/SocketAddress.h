// SPDX-License-Identifier: Apache-2.0
#pragma once
// Socket library start-up, name resolution and address text. None of these
// throws: failure is a false result and, for Resolve, an empty list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "platform/Sockets.h"

namespace Network {

// One resolved address in the system's socket address layout.
struct SocketAddress {
  static constexpr std::int32_t kCapacity = 28;  // an IPv6 socket address

  std::array<std::uint8_t, kCapacity> address{};
  std::int32_t length = 0;  // valid bytes of address; 0: no address
};

// Ports above it do not exist; the resolver would keep their low 16 bits
// and quietly name another port.
constexpr std::uint32_t kHighestPort = 65535;

// The system's value for a stream socket.
constexpr std::int32_t kStreamType = Platform::kStreamSocketType;

// Room for the text of any address, numeric or a host name.
constexpr std::size_t kAddressTextSize = 500;

// Whether port is one the resolver keeps as it is.
constexpr bool ValidPort(std::int32_t port) {
  return port >= 0 && port <= static_cast<std::int32_t>(kHighestPort);
}

// Copies an address in the system's layout into address; false for one
// longer than an IPv6 socket address, which no stream socket has.
bool StoreAddress(const std::vector<std::uint8_t>& bytes, SocketAddress& address);

// In the order the resolver produced the addresses.
using AddressList = std::list<SocketAddress>;

// Starts the socket library once per process; tells whether it is usable.
bool StartSockets();

// Fills list with the stream socket addresses of any family that name (host
// name or numeric address) has for port, as one look-up of
// Platform::AddressLookups. True when the list is not empty; false at once
// when an interrupt signal arrives before the resolver has answered (see
// Interrupts.h).
bool Resolve(AddressList& list, const char* name, std::int32_t port);

// Writes the NUL-terminated text of address into buffer: the numeric form,
// or with resolve_name the host name of a reverse look-up when there is one.
bool ToText(const SocketAddress& address, char* buffer, std::uint32_t size, bool resolve_name);

}  // namespace Network
