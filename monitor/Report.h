// SPDX-License-Identifier: Apache-2.0
#pragma once
// What one monitoring run found, and the status it gives by the plugin
// guidelines: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "http/QuilHost.h"
#include "http/TransferDetails.h"
#include "monitor/Certificate.h"
#include "network/ParallelProbe.h"

namespace Monitor {

enum class Status { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

const char* status_word(Status status);  // "OK", "WARNING", ...

struct HostReport {
  Quil::Host host;
  Network::HostProbe probe;
};

struct Thresholds {
  std::optional<std::size_t> warning;  // failed hosts at or over it: WARNING
  std::size_t critical = 1;            // failed hosts at or over it: CRITICAL
  Status empty = Status::kWarning;     // an account without hosts
};

struct Report {
  std::string service;  // the URL signed in to
  std::chrono::system_clock::time_point started;
  std::chrono::system_clock::time_point ended;
  double duration_seconds = 0;
  Common::Error error;  // failed(): the run ended in it, without hosts
  bool deadline_passed = false;  // the run's time was up when error came
  std::vector<HostReport> hosts;
  Thresholds thresholds;
  // The sign-in's transfer, failed or not: the certificates the service
  // presented and the times of its steps.
  Http::TransferDetails signin;
  CertificateDays certificate_days;

  std::size_t hosts_failed() const;
  std::size_t addresses() const;
  std::size_t addresses_failed() const;
  // The worst of the hosts' and the certificate's; an error's own, when the
  // run ended in one.
  Status status() const;
  // The presented certificate that expires first, seen at the start, and
  // the state certificate_days give it.
  std::optional<CertificateExpiry> certificate() const;
  Status certificate_status() const;
  // The word of the error's class (see ErrorClass.h).
  const char* error_class() const;
};

// Each record of the error chain as "code: text" on one line each, the
// error's own first; texts as bytes.
std::vector<std::string> error_lines(const Common::Error& error);
// The error's code as tarvix prints it: "0x" and lower-case hexadecimal.
std::string error_code_text(std::uint32_t code);

}  // namespace Monitor
