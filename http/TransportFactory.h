// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

#include "common/NonCopyable.h"
#include "http/Credentials.h"
#include "http/Endpoint.h"
#include "http/Transport.h"

namespace Http {

// Makes the transports of one kind; a factory is shared and never copied.
class TransportFactory : private Common::NonCopyable {
 public:
  virtual ~TransportFactory() = default;
  // A new transport for the endpoint and credentials; the caller owns it.
  virtual std::unique_ptr<Transport> CreateTransport(const Endpoint& endpoint,
                                                     const Credentials& credentials) = 0;
};

}  // namespace Http
