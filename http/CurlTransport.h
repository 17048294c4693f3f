// SPDX-License-Identifier: Apache-2.0
#pragma once
// Http::Curl::Transport drives libcurl's easy interface: one easy handle per
// request, so no connection, cookie or TLS state passes from one request to
// the next. Requests are serialised by the process-wide transport lock.
//
// A failed transfer raises 0x2470001 "HTTP transfer error" whose reason has
// code 0x2260000 | the libcurl result code and libcurl's error text. When
// the options ask for it and the service's certificate failed verification
// (result 60), that reason has one more, without text: 0x2270000 | OpenSSL's
// X509 verify result (0 or 1, "unspecified", when the chain was trusted and
// libcurl's own check of the name refused it).
// With the options' details set, each transfer, failed or not, leaves its
// certificates and times there before it returns or raises.
// An interrupt signal (platform/Interrupts.h) ends a transfer as soon as it
// arrives, with libcurl's aborted result (42) as the reason.
//
// The service is verified against the CA bundle or the CA path of the
// options alone: libcurl's built-in default CA bundle and CA directory (the
// system's trust store) are cleared for every transfer and for its proxy.
// When the endpoint is HTTPS, redirects are followed to HTTPS only, so
// credentials never travel in clear.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "http/Credentials.h"
#include "http/CurlGlobalOptions.h"
#include "http/Endpoint.h"
#include "http/Transport.h"

namespace Http::Curl {

inline constexpr std::uint32_t kTransferError = 0x2470001;
// The reason's code is this component ORed with libcurl's result code.
inline constexpr std::uint32_t kCurlResultComponent = 0x2260000;
inline constexpr std::uint32_t kVerifyResultComponent = 0x2270000;
// Unless the options set another connect time-out.
inline constexpr long kConnectTimeoutSeconds = 20;
// Answers are bounded, so that no service can fill the memory or keep the
// transfer (and the credentials) going round: a body past kMaxBodyBytes
// ends the transfer with libcurl's write error, and more redirects than
// kMaxRedirects with libcurl's too-many-redirects error. No time limit
// applies once connected.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
inline constexpr long kMaxRedirects = 30;

class Transport : public Http::Transport {
 public:
  // options may be null: the transfer then keeps libcurl's TLS settings
  // (except the cleared default trust store) and follows no redirects.
  Transport(std::shared_ptr<const GlobalOptions> options, const Endpoint& endpoint,
            const Credentials& credentials);

  Response Head(const Request& request) override;
  Response Get(const Request& request) override;
  Response Post(const Request& request) override;
  Response Put(const Request& request) override;
  Response Delete(const Request& request) override;

 private:
  enum class Method { head, get, post, put, del };
  Response perform(Method method, const Request& request);
  // OpenSSL's verify result of a transfer that ended in result, when the
  // options ask for it; easy is the transfer's CURL*.
  std::optional<long> verify_result(void* easy, int result) const;

  std::shared_ptr<const GlobalOptions> options_;
  std::string url_;
  std::int32_t port_;
  Credentials credentials_;
};

}  // namespace Http::Curl
