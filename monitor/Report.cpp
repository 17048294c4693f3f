// SPDX-License-Identifier: Apache-2.0
#include "monitor/Report.h"

#include <algorithm>
#include <cstdio>

#include "common/Widen.h"
#include "monitor/ErrorClass.h"

namespace Monitor {

namespace {

// Derives a run's counts and overall status from its stored results, and formats errors, hosts and
// ports for output. Nothing is cached: each call of status() counts the hosts again, turns the
// count into a status through the thresholds and combines it with the certificate's by worse(). An
// error in the run bypasses all of that.
bool failed(const std::string& outcome) { return outcome != Network::AddressProbe::kOk && outcome != kNotTried; }

// Ranks the statuses for comparison, since the enum's own numbers are exit codes: UNKNOWN is 3
// there but ranks below WARNING here.
int severity(Status status) {
  switch (status) {
    case Status::kOk: return 0;
    case Status::kUnknown: return 1;
    case Status::kWarning: return 2;
    case Status::kCritical: break;
  }
  return 3;
}

}  // namespace

const char* status_word(Status status) {
  switch (status) {
    case Status::kOk: return "OK";
    case Status::kWarning: return "WARNING";
    case Status::kCritical: return "CRITICAL";
    case Status::kUnknown: break;
  }
  return "UNKNOWN";
}

Status worse(Status one, Status other) { return severity(one) >= severity(other) ? one : other; }

std::size_t Report::hosts_failed() const {
  return static_cast<std::size_t>(
      std::count_if(hosts.begin(), hosts.end(), [](const HostReport& host) { return failed(host.probe.outcome); }));
}

std::size_t Report::addresses() const {
  std::size_t count = 0;
  for (const HostReport& host : hosts) count += host.probe.addresses.size();
  return count;
}

std::size_t Report::addresses_failed() const {
  std::size_t count = 0;
  for (const HostReport& host : hosts)
    for (const Network::AddressProbe& address : host.probe.addresses) count += failed(address.outcome) ? 1 : 0;
  return count;
}

// An address counted here is never in addresses_failed(), so addresses() less both counts is the
// number that connected.
std::size_t Report::addresses_not_tried() const {
  std::size_t count = 0;
  for (const HostReport& host : hosts)
    for (const Network::AddressProbe& address : host.probe.addresses) count += address.outcome == kNotTried ? 1 : 0;
  return count;
}

namespace {

// The thresholds' status, made no better than the deadline's when some
// address was not tried.
Status hosts_status(const Report& report) {
  const Thresholds& thresholds = report.thresholds;
  // Must precede the ranges: no hosts means 0 failures, which the default critical range 0 to 0
  // would pass as OK.
  if (report.hosts.empty()) return thresholds.empty;
  const auto failures = static_cast<std::int64_t>(report.hosts_failed());
  Status status = Status::kOk;
  // Critical is tested first, so a count that both ranges alert on gives CRITICAL.
  if (thresholds.critical.alerts(failures)) {
    status = Status::kCritical;
  } else if (thresholds.warning && thresholds.warning->alerts(failures)) {
    status = Status::kWarning;
  }
  // The deadline's status can only raise the result: with WARNING from the thresholds and a
  // deadline status of UNKNOWN, it stays WARNING.
  return report.addresses_not_tried() > 0 ? worse(status, thresholds.deadline) : status;
}

}  // namespace

Status Report::status() const {
  // Checked first because a run that ended in an error has no hosts and would otherwise get the
  // status of an empty account.
  if (error.failed()) return error_status(error_class(), deadline_passed, thresholds.deadline);
  return worse(hosts_status(*this), certificate_status());
}

std::optional<CertificateExpiry> Report::certificate() const { return certificate_expiry(signin, started); }

Status Report::certificate_status() const {
  return Monitor::certificate_status(certificate(), certificate_days, started);
}

const char* Report::error_class() const { return Monitor::error_class(error); }

const char* Report::tls_reason() const { return Monitor::tls_reason(error); }

std::string service_host(std::string_view url) {
  const std::size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  url = url.substr(0, url.find_first_of("/?#"));
  const std::size_t user = url.rfind('@');
  if (user != std::string_view::npos) url.remove_prefix(user + 1);
  return std::string(url);
}

std::string port_text(const Quil::Host& host) {
  return host.port_text.empty() ? std::to_string(host.port) : host.port_text;
}

std::string innermost_text(const Common::Error& error) {
  std::u16string text;
  // The walk goes from the outermost record inwards and each text found replaces the one before;
  // an inner record without text leaves the outer one's standing.
  for (Common::Error record = error; record.failed(); record = record.reason())
    if (std::u16string own = record.text(); !own.empty()) text = std::move(own);
  return Common::narrow(text);
}

std::string error_code_text(std::uint32_t code) {
  // The longest result, "0xffffffff", takes 11 bytes with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", code);
  return text;
}

std::vector<std::string> error_lines(const Common::Error& error) {
  std::vector<std::string> lines;
  for (Common::Error record = error; record.failed(); record = record.reason()) {
    const std::string text = Common::narrow(record.text());
    lines.push_back(error_code_text(record.code()) + (text.empty() ? "" : ": " + text));
  }
  return lines;
}

}  // namespace Monitor
