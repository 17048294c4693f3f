// SPDX-License-Identifier: Apache-2.0
#pragma once
// Socket library start-up, name resolution and address text. None of these
// throws: failure is a false result and, for Resolve, an empty list.

#include <array>
#include <cstdint>
#include <list>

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

// The system's values for "any family" and a stream socket.
constexpr std::int32_t kAnyFamily = Platform::kAnyFamily;
constexpr std::int32_t kStreamType = Platform::kStreamSocketType;

// In the order the resolver produced the addresses.
using AddressList = std::list<SocketAddress>;

// Starts the socket library once per process; tells whether it is usable.
bool StartSockets();

// Fills list with the addresses of name (host name or numeric address) for
// port. family, type and protocol are the system's constants, 0 for any; a
// port of 0 leaves the port of the addresses at 0. True when the list is not
// empty.
bool Resolve(AddressList& list, const char* name, std::int32_t family, std::int32_t type,
             std::int32_t protocol, std::int32_t port);

// Writes the NUL-terminated text of address into buffer: the numeric form,
// or with resolve_name the host name of a reverse look-up when there is one.
bool ToText(const SocketAddress& address, char* buffer, std::uint32_t size, bool resolve_name);

}  // namespace Network
