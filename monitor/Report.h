// SPDX-License-Identifier: Apache-2.0
#pragma once
// What one monitoring run found, and the status it gives by the plugin
// guidelines: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "http/QuilHost.h"
#include "http/TransferDetails.h"
#include "monitor/Certificate.h"
#include "monitor/ErrorClass.h"
#include "monitor/Range.h"
#include "network/ParallelProbe.h"

namespace Monitor {

enum class Status { kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3 };

const char* status_word(Status status);  // "OK", "WARNING", ...
// The one an operator must look at first: CRITICAL, WARNING, UNKNOWN, OK.
Status worse(Status one, Status other);

// Neither ok nor not tried: what an address the deadline left no time to
// try, and a host none of whose addresses could be tried, are not.
bool failed(const Network::AddressProbe& address);
bool failed(const Network::HostProbe& host);

struct HostReport {
  Quil::Host listed;  // as the service's answer lists it
  Network::HostProbe probe;
};

struct Thresholds {
  std::optional<Range> warning;  // failed hosts it alerts on: WARNING
  Range critical{0, 0, false};   // failed hosts it alerts on: CRITICAL
  Status empty = Status::kWarning;     // an account without hosts
  Status deadline = Status::kCritical;  // a run its deadline cut short
};

struct Report {
  std::string login;    // as given, bytes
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

  // Hosts and addresses neither ok nor not tried.
  std::size_t hosts_failed() const;
  std::size_t addresses() const;
  std::size_t addresses_failed() const;
  std::size_t addresses_not_tried() const;
  // The worst of the thresholds' status and the certificate's, made no
  // better than the deadline's when some address was not tried; an
  // error's own status (see ErrorClass.h).
  Status status() const;
  // The presented certificate that expires first, seen at the start, and
  // the state certificate_days give it.
  std::optional<CertificateExpiry> certificate() const;
  Status certificate_status() const;
  // The error's class (see ErrorClass.h).
  ErrorClass error_class() const;
  // For the class tls, why the certificate was refused (see ErrorClass.h).
  std::optional<TlsReason> tls_reason() const;
};

// The service's host as a label: the URL's authority without user
// information ("api.example", "api.example:8443", "[::1]:8443").
std::string service_host(std::string_view url);

// A host's port as every format writes it: as the service wrote the number
// (a JSON number text, "65536.9" or "-1" among them), else as read.
std::string port_text(const Quil::Host& host);

// The text of the innermost record of the chain that has one: what the
// library or the service said, the cause under the wrapping errors.
std::string innermost_text(const Common::Error& error);

// Each record of the error chain as "code: text" on one line each, the
// error's own first; texts as bytes.
std::vector<std::string> error_lines(const Common::Error& error);
// The error's code as tarvix prints it: "0x" and lower-case hexadecimal.
std::string error_code_text(std::uint32_t code);

}  // namespace Monitor
