// SPDX-License-Identifier: Apache-2.0
#include "http/CurlTransportFactory.h"

#include <utility>

#include "http/CurlTransport.h"

namespace Http::Curl {

// Makes transports that co-own one options object, which therefore lives on after the factory
// while a transport holds it.
TransportFactory::TransportFactory(std::shared_ptr<const GlobalOptions> options)
    : options_(std::move(options)) {}

std::unique_ptr<Http::Transport> TransportFactory::CreateTransport(const Endpoint& endpoint,
                                                                   const Credentials& credentials) {
  // Null options are passed on; the transport then skips Apply.
  return std::make_unique<Transport>(options_, endpoint, credentials);
}

}  // namespace Http::Curl
