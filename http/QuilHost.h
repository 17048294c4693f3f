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
  // The port as the answer wrote it, when it wrote a number ("443",
  // "65536.9", "-1"); empty when it wrote none, null or a boolean.
  std::string port_text;

  friend bool operator==(const Host&, const Host&) = default;
};

}  // namespace Quil
