// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <memory>

#include "http/CurlGlobalOptions.h"
#include "http/TransportFactory.h"

namespace Http::Curl {

// Makes Http::Curl::Transport objects that share the factory's options.
class TransportFactory : public Http::TransportFactory {
 public:
  explicit TransportFactory(std::shared_ptr<const GlobalOptions> options);
  std::unique_ptr<Http::Transport> CreateTransport(const Endpoint& endpoint,
                                                   const Credentials& credentials) override;

 private:
  std::shared_ptr<const GlobalOptions> options_;
};

}  // namespace Http::Curl
