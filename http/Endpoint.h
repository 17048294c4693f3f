// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

namespace Http {

// Where requests go. The url holds the scheme, the host and any path prefix,
// without a trailing separator; every transfer connects to port, whatever
// port the url names.
struct Endpoint {
  std::string url;
  std::int32_t port = 443;
};

}  // namespace Http
