// SPDX-License-Identifier: Apache-2.0
#pragma once
// The libcurl transport packaged as a component. It owns libcurl's
// process-wide initialisation: it must outlive every transport it made.
// Several components may live at once; libcurl counts the initialisations.

#include <cstdint>
#include <memory>

#include "http/CurlGlobalOptions.h"
#include "http/CurlTransportFactory.h"
#include "http/SimpleComponentBase.h"
#include "http/TransportFactory.h"

namespace Http::Curl {

inline constexpr std::uint32_t kTransportComponentId = 0x247;
inline constexpr char kTransportComponentName[] = "Curl HTTP transport factory";

// Cast offers Http::TransportFactory and ComponentManagement::Component.
class TransportComponent : public Core::SimpleComponentBase, public Http::TransportFactory {
 public:
  // Raises 0x2470001 "HTTP transfer error" when libcurl cannot initialise.
  explicit TransportComponent(std::shared_ptr<const GlobalOptions> options);
  ~TransportComponent() override;

  std::unique_ptr<Http::Transport> CreateTransport(const Endpoint& endpoint,
                                                   const Credentials& credentials) override;

 private:
  std::shared_ptr<const GlobalOptions> options_;
  std::unique_ptr<Curl::TransportFactory> factory_;
};

}  // namespace Http::Curl
