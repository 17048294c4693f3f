// SPDX-License-Identifier: Apache-2.0
#include "monitor/Report.h"

#include <algorithm>
#include <cstdio>

#include "common/Widen.h"
#include "monitor/ErrorClass.h"

namespace Monitor {

namespace {

Status hosts_status(const Report& report) {
  const Thresholds& thresholds = report.thresholds;
  if (report.hosts.empty()) return thresholds.empty;
  const std::size_t failed = report.hosts_failed();
  if (failed >= thresholds.critical) return Status::kCritical;
  if (thresholds.warning && failed >= *thresholds.warning) return Status::kWarning;
  return Status::kOk;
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

std::size_t Report::hosts_failed() const {
  return static_cast<std::size_t>(std::count_if(hosts.begin(), hosts.end(), [](const HostReport& host) { return !host.probe.ok(); }));
}

std::size_t Report::addresses() const {
  std::size_t count = 0;
  for (const HostReport& host : hosts) count += host.probe.addresses.size();
  return count;
}

std::size_t Report::addresses_failed() const {
  std::size_t count = 0;
  for (const HostReport& host : hosts)
    for (const Network::AddressProbe& address : host.probe.addresses) count += address.ok() ? 0 : 1;
  return count;
}

Status Report::status() const {
  if (error.failed()) return tells_of_service(error_class()) ? Status::kCritical : Status::kUnknown;
  return std::max(hosts_status(*this), certificate_status());
}

std::optional<CertificateExpiry> Report::certificate() const { return certificate_expiry(signin, started); }

Status Report::certificate_status() const {
  return Monitor::certificate_status(certificate(), certificate_days, started);
}

const char* Report::error_class() const { return Monitor::error_class(error, deadline_passed); }

std::string error_code_text(std::uint32_t code) {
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
