// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace Http {

// What a transfer received: the header lines, the body and the final status.
struct Response {
  // From the header lines of every response of the transfer; a later line
  // of the same name overwrites an earlier one.
  std::map<std::string, std::string> headers;
  // Bytes, in arrival order.
  std::string body;
  // Status of the last response received; 0 if none.
  std::int32_t status = 0;
};

}  // namespace Http
