// SPDX-License-Identifier: Apache-2.0
#pragma once
// The service's certificate as the monitor judges it: the one of the chain
// the service presented that expires first, the whole days it has left and
// the state --certificate-days gives it. A certificate already expired
// never gets here: the sign-in fails on it as a TLS error.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "http/TransferDetails.h"

namespace Monitor {

enum class Status;  // Report.h

// --certificate-days=WARN[,CRIT]: WARNING when less than WARN days are
// left, CRITICAL when less than CRIT; none given, the certificate gives
// no state.
struct CertificateDays {
  std::optional<std::int64_t> warning;
  std::optional<std::int64_t> critical;
};

// "WARN" or "WARN,CRIT", whole numbers; absent otherwise.
std::optional<CertificateDays> parse_certificate_days(const std::string& text);

struct CertificateExpiry {
  std::string subject;
  std::string issuer;
  std::int64_t not_after = 0;  // Unix time
  std::int64_t days_left = 0;  // whole days from the check to not_after
};

// The chain's earliest expiry as seen at the time now; absent when no
// certificate of the chain tells it.
std::optional<CertificateExpiry> certificate_expiry(const Http::TransferDetails& signin,
                                                    std::chrono::system_clock::time_point now);

// OK when nothing is known or no threshold is reached.
Status certificate_status(const std::optional<CertificateExpiry>& expiry, const CertificateDays& days,
                          std::chrono::system_clock::time_point now);

// "certificate expires in 9 days (2027-01-12)"; "in 1 day", "in less than
// a day".
std::string certificate_summary(const CertificateExpiry& expiry);

// The date and time in UTC: "2027-01-12T10:00:00Z".
std::string utc_time_text(std::int64_t unix_time);

}  // namespace Monitor
