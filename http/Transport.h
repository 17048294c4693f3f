// SPDX-License-Identifier: Apache-2.0
#pragma once
// Http::Transport sends requests to one endpoint with one set of
// credentials. It does not judge statuses: a 401 or 503 comes back like any
// other response. Only a transfer that cannot be carried out raises a
// Common::Error.

#include "common/NonCopyable.h"
#include "http/Request.h"
#include "http/Response.h"

namespace Http {

class Transport : private Common::NonCopyable {
 public:
  virtual ~Transport() = default;
  virtual Response Head(const Request& request) = 0;
  virtual Response Get(const Request& request) = 0;
  virtual Response Post(const Request& request) = 0;
  virtual Response Put(const Request& request) = 0;
  virtual Response Delete(const Request& request) = 0;
};

}  // namespace Http
