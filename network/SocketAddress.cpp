// SPDX-License-Identifier: Apache-2.0
#include "network/SocketAddress.h"

#include <cstring>
#include <vector>

#include "platform/AddressLookups.h"
#include "platform/Sockets.h"
#include "platform/Waits.h"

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

bool StoreAddress(const std::vector<std::uint8_t>& bytes, SocketAddress& address) {
  if (bytes.size() > address.address.size()) return false;
  std::memcpy(address.address.data(), bytes.data(), bytes.size());
  address.length = static_cast<std::int32_t>(bytes.size());
  return true;
}

bool Resolve(AddressList& list, const char* name, std::int32_t port) {
  list.clear();
  if (name == nullptr || !ValidPort(port) || !StartSockets()) return false;
  Platform::AddressLookups lookups({{name, port}});
  // Look-ups without a pipe to tell their end have ended already.
  while (lookups.pending() != 0) {
    if (lookups.descriptor() >= 0 &&
        Platform::wait_until_ready(lookups.descriptor(), Platform::Direction::kRead, Platform::kNoTimeLimit) !=
            Platform::Readiness::kReady)
      return false;
    lookups.collect([&list](std::size_t, bool, const std::vector<Platform::AddressBytes>& addresses) {
      for (const Platform::AddressBytes& bytes : addresses)
        if (SocketAddress entry; StoreAddress(bytes, entry)) list.push_back(entry);
    });
  }
  return !list.empty();
}

bool ToText(const SocketAddress& address, char* buffer, std::uint32_t size, bool resolve_name) {
  if (!StartSockets()) return false;
  if (address.length < 0 || address.length > SocketAddress::kCapacity) return false;
  return Platform::address_text(address.address.data(), static_cast<std::uint32_t>(address.length),
                                buffer, size, !resolve_name);
}

}  // namespace Network
