// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

namespace Quil {

// One host of the account, as the service lists it.
struct Host {
  // The host's network name or address.
  std::string host;
  // Display name; kept, not printed by the check.
  std::string name;
  // The TCP port to probe.
  std::uint32_t port = 0;

  friend bool operator==(const Host&, const Host&) = default;
};

}  // namespace Quil
