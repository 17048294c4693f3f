// SPDX-License-Identifier: Apache-2.0
#include "http/CurlTransportComponent.h"

#include <curl/curl.h>

#include <mutex>
#include <utility>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "http/CurlTransport.h"
#include "http/TransportLock.h"
#include "messages/Messages.h"

namespace Http::Curl {

namespace {

// Keeps libcurl initialised for as long as a component lives, and hands each request for a
// transport on to a factory that shares the component's options. Construction and destruction both
// take the transport lock that serialises requests, so neither changes libcurl's global state in
// the middle of a transfer.
constexpr std::uint32_t kUnit = 0x47000002;

}  // namespace

// The factory is built from options_, since the parameter has been moved from by then.
TransportComponent::TransportComponent(std::shared_ptr<const GlobalOptions> options)
    : SimpleComponentBase(kTransportComponentId, kTransportComponentName, 1, 0),
      options_(std::move(options)),
      factory_(std::make_unique<Curl::TransportFactory>(options_)) {
  Register(Common::interface_name<Http::TransportFactory>(),
           static_cast<Http::TransportFactory*>(this));
  Register(Common::interface_name<ComponentManagement::Component>(),
           static_cast<ComponentManagement::Component*>(this));
  const std::lock_guard<std::recursive_mutex> lock(transport_lock());
  // When this fails and the constructor throws, the destructor does not run, so no cleanup follows
  // a failed initialisation.
  if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
    throw Common::Error(Common::site_tag(kUnit, 1), kTransferError,
                        TextFormat::Msg::kHttpTransferError.text());
  }
}

TransportComponent::~TransportComponent() {
  const std::lock_guard<std::recursive_mutex> lock(transport_lock());
  curl_global_cleanup();
}

std::unique_ptr<Http::Transport> TransportComponent::CreateTransport(
    const Endpoint& endpoint, const Credentials& credentials) {
  return factory_->CreateTransport(endpoint, credentials);
}

}  // namespace Http::Curl
