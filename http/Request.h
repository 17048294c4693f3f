// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <map>
#include <string>

namespace Http {

// One HTTP request of a transfer: what goes after the endpoint's url, its
// header lines and its body.
struct Request {
  // Appended unchanged to the endpoint's url; begins with "/".
  std::string path;
  std::map<std::string, std::string> headers;
  // Bytes; may be empty.
  std::string body;
};

}  // namespace Http
