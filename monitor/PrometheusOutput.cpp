// SPDX-License-Identifier: Apache-2.0
#include <charconv>
#include <chrono>
#include <set>

#include "monitor/Formats.h"

namespace Monitor {

namespace {

// A label value inside double quotes: backslash, quote and line feed are
// the escapes the format knows; the value must be UTF-8.
std::string label_value(std::string_view bytes) {
  std::string text;
  for (const char c : valid_utf8(bytes)) {
    switch (c) {
      case '\\': text += "\\\\"; break;
      case '"': text += "\\\""; break;
      case '\n': text += "\\n"; break;
      default: text.push_back(c);
    }
  }
  return text;
}

// Shortest text that reads back as the same double, independent of the
// locale.
std::string number(double value) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

class Exposition {
 public:
  void family(const char* name, const char* help) {
    text_ += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n";
    name_ = name;
  }

  // The labels as name="value" pairs, already escaped.
  void sample(const std::string& labels, double value) {
    const std::string series = name_ + (labels.empty() ? "" : "{" + labels + "}");
    if (!written_.insert(series).second) return;
    text_ += series + " " + number(value) + "\n";
  }

  std::string text() const { return text_; }

 private:
  std::string text_;
  std::string name_;
  std::set<std::string> written_;
};

std::string host_labels(const Quil::Host& host) {
  return "host=\"" + label_value(host.host) + "\",port=\"" +
         (host.port_text.empty() ? std::to_string(host.port) : label_value(host.port_text)) + "\"";
}

double unix_seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

void host_families(Exposition& out, const Report& report) {
  out.family("tarvix_host_up", "Whether every address of the host accepted a TCP connection.");
  for (const HostReport& host : report.hosts)
    out.sample(host_labels(host.host) + ",name=\"" + label_value(host.host.name) + "\"", host.probe.ok() ? 1 : 0);
  out.family("tarvix_address_up", "Whether the address accepted a TCP connection.");
  for (const HostReport& host : report.hosts)
    for (const Network::AddressProbe& address : host.probe.addresses)
      out.sample(host_labels(host.host) + ",address=\"" + label_value(address.address) + "\"", address.ok() ? 1 : 0);
  out.family("tarvix_address_connect_seconds", "Time the connection attempt to the address took.");
  for (const HostReport& host : report.hosts)
    for (const Network::AddressProbe& address : host.probe.addresses)
      if (address.connect_seconds)
        out.sample(host_labels(host.host) + ",address=\"" + label_value(address.address) + "\"",
                   *address.connect_seconds);
}

}  // namespace

std::string prometheus_output(const Report& report) {
  Exposition out;
  out.family("tarvix_up", "Whether the service signed in and listed the account's hosts.");
  out.sample("", report.error.failed() ? 0 : 1);
  host_families(out, report);
  out.family("tarvix_hosts", "Hosts the account lists.");
  out.sample("", static_cast<double>(report.hosts.size()));
  out.family("tarvix_hosts_failed", "Hosts of which some address did not accept a connection.");
  out.sample("", static_cast<double>(report.hosts_failed()));
  out.family("tarvix_run_duration_seconds", "Time the whole check took.");
  out.sample("", report.duration_seconds);
  out.family("tarvix_last_run_timestamp_seconds", "When the check ended, in seconds since the Unix epoch.");
  out.sample("", unix_seconds(report.ended));
  if (report.error.failed()) {
    out.family("tarvix_error_info", "The error the check ended with.");
    out.sample("code=\"" + error_code_text(report.error.code()) + "\",class=\"" + report.error_class() + "\"", 1);
  }
  return out.text();
}

}  // namespace Monitor
