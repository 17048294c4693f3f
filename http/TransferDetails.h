// SPDX-License-Identifier: Apache-2.0
#pragma once
// What a transfer can tell about itself besides its answer, for a caller
// that watches the service: the certificates the service presented and the
// time each step took. A transport fills it in when the options ask for it,
// whether the transfer succeeded or failed; a step the transfer never
// reached is absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Http {

// One certificate as the TLS library described it; its texts are the
// library's, from outside the program.
struct PresentedCertificate {
  std::string subject;
  std::string issuer;
  // Unix time; absent when the library's text could not be read.
  std::optional<std::int64_t> notAfter;
};

// Microseconds from the start of the transfer to the end of each step, as
// libcurl measures them (redirects included in the later ones). libcurl
// notes no connected time for a transfer whose TLS handshake failed.
struct TransferTimes {
  std::optional<std::int64_t> resolved;
  std::optional<std::int64_t> connected;
  std::optional<std::int64_t> tlsDone;  // absent without TLS
  std::optional<std::int64_t> firstByte;
  std::optional<std::int64_t> total;
};

struct TransferDetails {
  // The service's own certificate first, then those it sent with it. Empty
  // when no handshake completed (a certificate refused among them).
  std::vector<PresentedCertificate> chain;
  TransferTimes times;
};

// The certificate of the chain that expires first; null when none tells
// when it expires.
const PresentedCertificate* EarliestExpiry(const std::vector<PresentedCertificate>& chain);

}  // namespace Http
