// SPDX-License-Identifier: Apache-2.0
#pragma once
// Quil::QuilApi: the client of the storage service's REST interface. It owns
// the libcurl transport component and the transport made by it, and turns
// error statuses and malformed answers into Common::Error values.
//
//   Quil::QuilApi api(endpoint, credentials, certificate_directory);
//   std::vector<Quil::Host> hosts = api.GetHosts();

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/NonCopyable.h"
#include "http/Credentials.h"
#include "http/Endpoint.h"
#include "http/HostsAnswer.h"
#include "http/QuilHost.h"
#include "http/TransferDetails.h"
#include "http/Transport.h"

namespace Http::Curl {
class TransportComponent;
}

namespace Quil {

// The credentials were refused (401).
inline constexpr std::uint32_t kCredentialsError = 0x640002;
// Any other status from 400 up.
inline constexpr std::uint32_t kServiceStatusError = 0x640003;

inline constexpr char kHostsPath[] = "/api/1/users/self/hosts";

// Bounds, trust and reports beyond the transport's defaults. A request that
// outlasts a bound fails with libcurl's time-out result.
struct TransferSettings {
  std::int64_t time_limit_ms = 0;       // above 0: each request as a whole
  std::int64_t connect_timeout_ms = 0;  // above 0: its connection, TLS handshake included
  // A refused certificate is told by OpenSSL's verify result in the
  // error's chain (see CurlTransport.h).
  bool verify_result_in_reason = false;
  // PEM trust certificates, trusted in place of the certificate directory
  // when not empty.
  std::string certificate_bundle;
  // Filled in by each request before it returns or raises, a refused
  // sign-in's and a failed transfer's included (see TransferDetails.h);
  // outlives the requests.
  Http::TransferDetails* details = nullptr;
};

class QuilApi : private Common::NonCopyable {
 public:
  // Verifies the service against the trust certificates in
  // certificate_directory (OpenSSL's hashed names) only, peer and host
  // name. Raises 0x2470001 when libcurl cannot initialise.
  QuilApi(const Http::Endpoint& endpoint, const Http::Credentials& credentials,
          const std::string& certificate_directory, const TransferSettings& settings = {});
  // The transport goes first: the component cleans up libcurl.
  ~QuilApi();

  // POSTs the hosts request with an empty body. Raises the transport's
  // 0x2470001, a CheckStatus error, or 0x640004 for an answer that is not
  // a hosts list (see HostsAnswer.h, which ports reads as).
  std::vector<Host> GetHosts(PortNumbers ports = PortNumbers::kUnsigned32);

  // Passes a status below 400; raises 0x640002 for 401 and 0x640003 for
  // every other status from 400 up, with the caller's site tag.
  static void CheckStatus(std::int32_t status, std::uint64_t site_tag);

 private:
  std::unique_ptr<Http::Curl::TransportComponent> component_;
  std::unique_ptr<Http::Transport> transport_;
};

}  // namespace Quil
