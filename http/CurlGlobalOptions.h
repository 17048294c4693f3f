// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

#include "http/TransferDetails.h"

namespace Http::Curl {

// Settings that hold for every transfer, shared (read-only) between the
// transport component, its factory and every transport made by them.
struct GlobalOptions {
  // A directory of trust certificates under OpenSSL's hashed file names;
  // empty for none.
  std::string caPath;
  // PEM trust certificates held in memory, trusted in place of caPath when
  // not empty; a file read once and checked by the caller cannot be
  // swapped before libcurl reads it.
  std::string caBundle;
  // libcurl's host-name verification level: 0 off, 2 the certificate must
  // name the host.
  std::int32_t verifyHost = 2;
  // libcurl's peer-certificate verification switch: 1 on.
  std::int32_t verifyPeer = 1;
  // The longest a whole transfer may take, name lookup, connection and
  // redirects included; 0 for no limit.
  std::int64_t timeLimitMs = 0;
  // The longest the connection to the service (TCP, then the TLS
  // handshake) may take; 0 for the transport's kConnectTimeoutSeconds.
  std::int64_t connectTimeoutMs = 0;
  // A transfer that failed on the service's certificate gets OpenSSL's
  // verification result as one more reason record (see CurlTransport.h).
  bool verifyResultInReason = false;
  // Where each transfer leaves its certificates and times, on success and
  // on failure, when not null; the caller keeps it alive while transfers
  // run and reads it between them. Null (the default) asks libcurl for
  // nothing more.
  TransferDetails* details = nullptr;

  // Sets the options on one libcurl easy handle (a CURL*): the two
  // verification switches, the CA bundle or else the CA path when set, the
  // certificate information when details is set, and redirects followed
  // (at most kMaxRedirects of them), and the time limits when set.
  void Apply(void* easy_handle) const;
};

}  // namespace Http::Curl
