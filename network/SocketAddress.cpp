// SPDX-License-Identifier: Apache-2.0
#include "network/SocketAddress.h"

#include <cstdio>
#include <cstring>

#include "platform/Sockets.h"

namespace Network {

namespace {

// Written only by StartSockets and kept until the process ends.
struct SocketLibraryState {
  bool started = false;
  bool available = true;
};

SocketLibraryState library_state;

}  // namespace

bool StartSockets() {
  if (library_state.started) return library_state.available;
  // BSD sockets are part of the kernel interface: there is no library to
  // load or whose version could differ, so start-up cannot fail.
  library_state.started = true;
  return library_state.available;
}

bool Resolve(AddressList& list, const char* name, std::int32_t family, std::int32_t type,
             std::int32_t protocol, std::int32_t port) {
  list.clear();
  if (name == nullptr || *name == '\0' || !StartSockets()) return false;
  // The resolver keeps only the low 16 bits of a larger numeric service, so
  // such a port would quietly name another one.
  const auto port_number = static_cast<std::uint32_t>(port);
  if (port_number > kHighestPort) return false;

  const Platform::AddressHints hints{family, type, protocol};
  const bool use_hints = family != 0 || type != 0 || protocol != 0;
  char service[16];
  std::snprintf(service, sizeof service, "%u", port_number);

  const bool resolved = Platform::lookup_addresses(
      name, port_number != 0 ? service : nullptr, use_hints ? &hints : nullptr,
      [&list](const void* address, std::size_t length) {
        if (length > SocketAddress::kCapacity) return;
        SocketAddress& entry = list.emplace_back();
        std::memcpy(entry.address.data(), address, length);
        entry.length = static_cast<std::int32_t>(length);
      });
  return resolved && !list.empty();
}

bool ToText(const SocketAddress& address, char* buffer, std::uint32_t size, bool resolve_name) {
  if (!StartSockets()) return false;
  if (address.length < 0 || address.length > SocketAddress::kCapacity) return false;
  return Platform::address_text(address.address.data(), static_cast<std::uint32_t>(address.length),
                                buffer, size, !resolve_name);
}

}  // namespace Network
