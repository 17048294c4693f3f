// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdio>

#include "common/Utf8.h"
#include "common/VisibleText.h"
#include "monitor/Formats.h"
#include "monitor/SignInTimes.h"

namespace Monitor {

// Control characters become visible escapes, and "|", which starts the
// performance data, its escape as well; the line is valid UTF-8.
std::string plugin_text(std::string_view bytes) {
  // The bar is replaced last, on text already made valid and visible: "a|b" becomes "a\x7Cb".
  // Service texts have to pass through here before they join a line, as a raw bar would end the
  // readable part early.
  std::string text;
  for (const char c : Common::visible_text(Common::valid_utf8(bytes))) {
    if (c == '|') {
      text += "\\x7C";
    } else {
      text.push_back(c);
    }
  }
  return text;
}

namespace {

// Milliseconds are enough for the run and for a connect: 0.0314 gives "0.031s".
std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3fs", seconds);
  return text;
}

std::string count(std::size_t value) { return std::to_string(value); }

// Builds for instance "tls error CODE (certificate-expired): TEXT"; the part in parentheses and
// the text after the colon are left out when there is none.
std::string error_summary(const Report& report) {
  std::string text = std::string(word(report.error_class())) + " error " + error_code_text(report.error.code());
  if (const std::optional<TlsReason> reason = report.tls_reason()) text += std::string(" (") + word(*reason) + ")";
  const std::string cause = innermost_text(report.error);
  // Cut first and escaped afterwards, so that no escape is split in the middle; the escaped text
  // may then be longer than kCauseBytes.
  return cause.empty() ? text : text + ": " + plugin_text(cut_text(cause, kCauseBytes));
}

// The order of the tests matters: a run that ended in an error may hold no hosts either, and must
// not be reported as an account that lists none.
std::string run_summary(const Report& report) {
  if (report.error.failed()) return error_summary(report);
  if (report.hosts.empty()) return "the account lists no hosts";
  std::string text = count(report.hosts_failed()) + " of " + count(report.hosts.size()) + " hosts FAILED";
  if (const std::size_t not_tried = report.addresses_not_tried(); not_tried > 0)
    text += ", " + count(not_tried) + " addresses not tried";
  return text;
}

// The certificate's words lead when its state is the worse one.
std::string summary(const Report& report) {
  const Status certificate = report.certificate_status();
  if (certificate == Status::kOk) return run_summary(report);
  // Reached only with a status other than OK, which is taken to imply a certificate; the
  // dereference counts on that, here and in nagios_output.
  const std::string words = certificate_summary(*report.certificate());
  // On a tie the certificate's words lead as well, because worse() then gives back the same
  // status.
  if (worse(certificate, report.status()) == certificate) return words + ", " + run_summary(report);
  return run_summary(report) + ", " + words;
}

// Six decimals where seconds_text has three: a phase of 0.000412 s would otherwise show as 0.000s.
std::string phase_seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6fs", seconds);
  return text;
}

// The sign-in's total and phases, as far as it got, a failed one's too.
std::string signin_data(const Report& report) {
  // Each entry begins with a space, so the result can be appended to the time entry as it is, and
  // adds nothing when the sign-in gave no times.
  std::string data;
  if (const std::optional<double> total = sign_in_seconds(report.signin.times))
    data += " signin_time=" + phase_seconds(*total) + ";;;0";
  for (const PhaseTime& time : sign_in_phases(report.signin.times))
    data += " signin_" + std::string(phase_name(time.phase)) + "=" + phase_seconds(time.seconds) + ";;;0";
  return data;
}

std::string certificate_line(const CertificateExpiry& expiry) {
  return "certificate " + plugin_text(expiry.subject) + " issued by " + plugin_text(expiry.issuer) + " expires " +
         utc_time_text(expiry.not_after) + "\n";
}

// A run without the host list has no host counts to give: a graph must not
// read a healthy zero from it.
std::string performance_data(const Report& report) {
  // Built before the error test because the time and the sign-in phases are given in both cases.
  const std::string time = "time=" + seconds_text(report.duration_seconds) + ";;;0" + signin_data(report);
  if (report.error.failed()) return time;
  const Thresholds& limits = report.thresholds;
  // Without a warning range the field stays empty but keeps its semicolon; the fields are told
  // apart by position, so critical would otherwise slide into its place.
  const std::string warning = limits.warning ? limits.warning->text() : "";
  return "hosts=" + count(report.hosts.size()) + ";;;0 hosts_failed=" + count(report.hosts_failed()) + ";" + warning +
         ";" + limits.critical.text() + ";0;" + count(report.hosts.size()) + " addresses_failed=" +
         count(report.addresses_failed()) + ";;;0;" + count(report.addresses()) + " " + time;
}

// Only kFailed goes on to count addresses; the other outcomes are told by their word or a fixed
// text.
std::string host_line(const HostReport& host) {
  std::string line = plugin_text(host.listed.host) + " " + port_text(host.listed);
  const Network::HostProbe& probe = host.probe;
  switch (probe.outcome) {
    case Network::HostOutcome::kOk: return line + " Ok\n";
    case Network::HostOutcome::kNotTried: return line + " not tried\n";
    case Network::HostOutcome::kFailed: break;
    case Network::HostOutcome::kUnresolved:
    case Network::HostOutcome::kTimeout:
    case Network::HostOutcome::kInvalidPort: return line + " FAILED: " + word(probe.outcome) + "\n";
  }
  // Counts by failed(), whereas nagios_output chooses the address lines by ok(); these are two
  // separate tests, so the count and the number of lines below it need not agree.
  const auto addresses_failed = std::count_if(probe.addresses.begin(), probe.addresses.end(),
                                              [](const Network::AddressProbe& address) { return failed(address); });
  return line + " FAILED: " + count(static_cast<std::size_t>(addresses_failed)) + " of " +
         count(probe.addresses.size()) + " addresses FAILED\n";
}

std::string address_line(const Network::AddressProbe& address) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) on "literal" + text inlined.
  std::string line = "\t";
  line += plugin_text(address.address);
  line += ' ';
  line += address.outcome_word();
  // A time is added only where one was measured, so an address that was not tried ends with its
  // outcome word.
  if (address.connect_seconds) {
    line += ' ';
    line += seconds_text(*address.connect_seconds);
  }
  return line + "\n";
}

}  // namespace

// The status line has to be written first, as monitoring systems take the first line for the
// summary and its performance data. The error's reasons, the certificate and the hosts follow as
// details.
void nagios_output(const Report& report, bool verbose, Sink& out) {
  out.write("TARVIX " + std::string(status_word(report.status())) + " - " + summary(report) + " | " +
            performance_data(report) + "\n");
  if (report.error.failed()) {
    const auto lines = error_lines(report.error);
    // Starts at 1 because the error's own code is on the status line already.
    for (std::size_t i = 1; i < lines.size(); ++i) out.write("reason " + plugin_text(lines[i]) + "\n");
  }
  if (report.certificate_status() != Status::kOk) out.write(certificate_line(*report.certificate()));
  for (const HostReport& host : report.hosts) {
    // A host that is fine is skipped with its addresses unless verbose is set; under a failed host
    // only the addresses that are not ok are listed.
    if (host.probe.ok() && !verbose) continue;
    out.write(host_line(host));
    for (const Network::AddressProbe& address : host.probe.addresses)
      if (verbose || !address.ok()) out.write(address_line(address));
  }
}

// Carries no performance data: there are no measurements yet, and plugin_text leaves no bar in the
// text that could start any.
std::string unknown_line(std::string_view text) { return "TARVIX UNKNOWN - " + plugin_text(text) + "\n"; }

}  // namespace Monitor
