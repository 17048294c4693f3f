// SPDX-License-Identifier: Apache-2.0
#pragma once
// The stable word for the error a run ended with, the same in every output
// format, so that alerts can be routed without reading English texts:
//
//   code of the error                      class
//   0x640002 (sign-in refused, 401)        signin-refused
//   0x640003 (any other status from 400)   service-status
//   0x2470001 (HTTP transfer error), by libcurl's result in its reason:
//     5, 6 (proxy or host name not resolved)                 dns
//     7 (could not connect)                                  connect
//     35, 53, 54, 58, 59, 60, 64, 66, 77, 80, 82, 83, 90,
//     91, 98 (TLS handshake, certificate or trust failures)  tls
//     28 (time limit reached: the connect time-out or the
//       run's deadline ended the connect, the handshake or
//       the wait for the answer)                             timeout
//     any other result                                       transfer
//   0x640004 (answer that is not a hosts list)  answer
//   0x4nnnn (files), 0x624E20 (resources missing or unusable),
//     0x650001 (no descriptor for a connection attempt)  resources
//   0x670001 (no check slot free within the scrape's time)     resources
//   0x670002 (the scrape's time ran out waiting for the
//     account's running check)                                timeout
//   anything else (out of memory among them)   internal
//
// Of the class tls, the reason the certificate was refused, by OpenSSL's
// verify result in the chain (see http/CurlTransport.h):
//   10 (certificate has expired)                          certificate-expired
//   18, 19, 20, 21 (self-signed, or no trusted issuer)    unknown-issuer
//   0, 1 (the chain was trusted, libcurl's own name check
//     refused it: "unspecified"), 62 (OpenSSL's name check)  name-mismatch
//   any other result, or a handshake failure              tls-other

#include "common/Error.h"
#include "monitor/Report.h"

namespace Monitor {

// The errors of a scrape that ran no check of its own (see above).
inline constexpr std::uint32_t kCheckSlotsBusyError = 0x670001;
inline constexpr std::uint32_t kScrapeTimeUpError = 0x670002;

const char* error_class(const Common::Error& error);

// Null unless the class is tls.
const char* tls_reason(const Common::Error& error);

// What a run that ended in an error of error_class gives: CRITICAL for what
// tells of the service; a time-out that came with the run's deadline
// (deadline_passed) the deadline's status; UNKNOWN for what tells of the
// check itself (resources, internal).
Status error_status(const char* error_class, bool deadline_passed, Status deadline);

}  // namespace Monitor
