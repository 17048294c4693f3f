// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <charconv>
#include <chrono>
#include <numeric>
#include <tuple>

#include "common/Utf8.h"
#include "common/VisibleText.h"
#include "monitor/Formats.h"
#include "monitor/SignInTimes.h"

namespace Monitor {

namespace {

// A label value inside double quotes, valid UTF-8. Control characters
// become visible escapes first (a parser that reads the file as text lines
// would split a value at a carriage return), then backslash, quote and line
// feed get the escapes the format knows.
std::string label_value(std::string_view bytes) {
  std::string text;
  for (const char c : Common::visible_text(Common::valid_utf8(bytes))) {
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
  // The longest shortest-form double takes 24 characters, so 32 are enough. to_chars writes no
  // terminating NUL, hence the string is built from the two pointers. 0.25 gives "0.25" and 100000
  // gives "1e+05", the shorter of its two notations.
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

// The fraction of a second is kept, as the duration is converted to a double and not to whole
// seconds.
double unix_seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}

// Writes families; every series starts with the account's labels.
class Exposition {
 public:
  Exposition(const Report& report, Sink& sink)
      : account_("login=\"" + label_value(report.login) + "\",service=\"" + label_value(service_host(report.service)) +
                 "\""),
        sink_(sink) {}

  void family(const char* name, const char* help) {
    sink_.write(std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " gauge\n");
    name_ = name;
  }

  // labels: further name="value" pairs, already escaped.
  void sample(const std::string& labels, double value) {
    sink_.write(name_ + "{" + account_ + (labels.empty() ? "" : "," + labels) + "} " + number(value) + "\n");
  }

 private:
  const std::string account_;
  Sink& sink_;
  std::string name_;
};

std::string host_labels(const Quil::Host& host) {
  return "host=\"" + label_value(host.host) + "\",port=\"" + port_text(host) + "\"";
}

// One item of a family: a host, or an address of a host.
struct Item {
  std::size_t host;
  std::size_t address;
};

// Which items repeat the label set of an earlier one (sorting the items
// costs far less memory than a set of the series texts would). key gives a
// tuple of the item's label values.
template <typename Key>
std::vector<bool> repeats(const std::vector<Item>& items, Key key) {
  std::vector<std::size_t> order(items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(items[a]) < key(items[b]); });
  std::vector<bool> repeated(items.size(), false);
  for (std::size_t i = 1; i < order.size(); ++i)
    repeated[order[i]] = key(items[order[i]]) == key(items[order[i - 1]]);
  return repeated;
}

void host_families(Exposition& out, const Report& report) {
  std::vector<Item> hosts;
  hosts.reserve(report.hosts.size());
  for (std::size_t i = 0; i < report.hosts.size(); ++i) hosts.push_back({i, 0});
  const auto host_key = [&](const Item& item) {
    const Quil::Host& host = report.hosts[item.host].listed;
    return std::tie(host.host, host.port, host.name);
  };
  std::vector<bool> repeated = repeats(hosts, host_key);
  // What was not tried has no sample: it was neither up nor down.
  out.family("tarvix_host_up", "Whether every address of the host accepted a TCP connection.");
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const HostReport& host = report.hosts[i];
    if (!repeated[i] && host.probe.outcome != Network::HostOutcome::kNotTried)
      out.sample(host_labels(host.listed) + ",name=\"" + label_value(host.listed.name) + "\"", host.probe.ok() ? 1 : 0);
  }
  hosts = {};

  const auto address_key = [&](const Item& item) {
    const HostReport& host = report.hosts[item.host];
    return std::tie(host.listed.host, host.listed.port, host.probe.addresses[item.address].address);
  };
  const auto address_family = [&](const char* name, const char* help, auto wanted, auto value) {
    std::vector<Item> addresses;
    for (std::size_t i = 0; i < report.hosts.size(); ++i)
      for (std::size_t a = 0; a < report.hosts[i].probe.addresses.size(); ++a)
        if (wanted(report.hosts[i].probe.addresses[a])) addresses.push_back({i, a});
    const std::vector<bool> repeated_address = repeats(addresses, address_key);
    out.family(name, help);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      if (repeated_address[i]) continue;
      const HostReport& host = report.hosts[addresses[i].host];
      const Network::AddressProbe& address = host.probe.addresses[addresses[i].address];
      out.sample(host_labels(host.listed) + ",address=\"" + label_value(address.address) + "\"", value(address));
    }
  };
  address_family(
      "tarvix_address_up", "Whether the address accepted a TCP connection.",
      [](const Network::AddressProbe& address) { return address.outcome != Network::AddressOutcome::kNotTried; },
      [](const Network::AddressProbe& address) { return address.ok() ? 1.0 : 0.0; });
  address_family(
      "tarvix_address_connect_seconds", "Time the connection attempt to the address took.",
      [](const Network::AddressProbe& address) { return address.connect_seconds.has_value(); },
      [](const Network::AddressProbe& address) { return *address.connect_seconds; });
}

std::string error_labels(const Report& report) {
  std::string labels =
      "code=\"" + error_code_text(report.error.code()) + "\",class=\"" + word(report.error_class()) + "\"";
  if (const std::optional<TlsReason> reason = report.tls_reason())
    labels += ",reason=\"" + std::string(word(*reason)) + "\"";
  return labels;
}

// Present only when the service presented a certificate that tells when
// it expires, so that an alert on it never fires on a missing value.
void certificate_families(Exposition& out, const Report& report) {
  const std::optional<CertificateExpiry> expiry = report.certificate();
  if (!expiry) return;
  out.family("tarvix_certificate_expiry_timestamp_seconds",
             "When the certificate of the service's chain that expires first expires, in seconds since the Unix epoch.");
  out.sample("", static_cast<double>(expiry->not_after));
  out.family("tarvix_certificate_info", "The certificate of the service's chain that expires first.");
  out.sample("subject=\"" + label_value(expiry->subject) + "\",issuer=\"" + label_value(expiry->issuer) + "\"", 1);
}

void signin_family(Exposition& out, const Report& report) {
  const std::vector<PhaseTime> phases = sign_in_phases(report.signin.times);
  if (phases.empty()) return;
  out.family("tarvix_signin_seconds", "Time each phase of the sign-in's HTTPS request took.");
  for (const PhaseTime& time : phases) out.sample("phase=\"" + std::string(phase_name(time.phase)) + "\"", time.seconds);
}

}  // namespace

void prometheus_output(const Report& report, Sink& sink) {
  Exposition out(report, sink);
  out.family("tarvix_up", "Whether the service signed in and listed the account's hosts.");
  out.sample("", report.error.failed() ? 0 : 1);
  out.family("tarvix_status",
             "The check's status as its exit status tells it: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.");
  out.sample("", static_cast<double>(static_cast<int>(report.status())));
  host_families(out, report);
  // A run without the host list has no counts: a graph must not read a
  // healthy zero from it.
  if (!report.error.failed()) {
    out.family("tarvix_hosts", "Hosts the account lists.");
    out.sample("", static_cast<double>(report.hosts.size()));
    out.family("tarvix_hosts_failed", "Hosts of which some address did not accept a connection.");
    out.sample("", static_cast<double>(report.hosts_failed()));
  }
  certificate_families(out, report);
  signin_family(out, report);
  out.family("tarvix_run_duration_seconds", "Time the whole check took.");
  out.sample("", report.duration_seconds);
  out.family("tarvix_last_run_timestamp_seconds", "When the check ended, in seconds since the Unix epoch.");
  out.sample("", unix_seconds(report.ended));
  if (report.error.failed()) {
    out.family("tarvix_error_info", "The error the check ended with.");
    out.sample(error_labels(report), 1);
  }
}

}  // namespace Monitor
