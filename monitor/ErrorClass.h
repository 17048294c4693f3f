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
//     28 (time limit reached), when the run's --timeout cut
//       the transfer                                         timeout
//     28 when libcurl's own connect time-out ended it first  connect
//     any other result                                       transfer
//   0x640004 (answer that is not a hosts list)  answer
//   0x4nnnn (files), 0x624E20 (resources missing or unusable)  resources
//   0x650001 (no check slot free within the scrape's time)     resources
//   0x650002 (the scrape's time ran out waiting for the
//     account's running check)                                timeout
//   anything else (out of memory among them)   internal

#include <cstdint>

#include "common/Error.h"

namespace Monitor {

// The errors of a scrape that ran no check of its own (see above).
inline constexpr std::uint32_t kCheckSlotsBusyError = 0x650001;
inline constexpr std::uint32_t kScrapeTimeUpError = 0x650002;

// deadline_passed: the run's own time was up when the error came.
const char* error_class(const Common::Error& error, bool deadline_passed);

// Whether the class tells of the service (CRITICAL) rather than of the
// check itself (UNKNOWN: its own time ran out, or it is damaged).
bool tells_of_service(const char* error_class);

}  // namespace Monitor
