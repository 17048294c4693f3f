// SPDX-License-Identifier: Apache-2.0
#pragma once
// The three renderings of a report, each written in one pass over the
// hosts, piece by piece, without a document tree of the whole report.
// Every text that comes from the service (host names,
// addresses, names, error texts) is escaped for its format, so that no host
// name can forge a line, a label or a field.
//
// nagios: the plugin output of the monitoring-plugins guidelines, a status
//   line with performance data, then one line per failed host and address:
//     TARVIX CRITICAL - 1 of 2 hosts FAILED | hosts=2;;;0 hosts_failed=1;;0;0;2 addresses_failed=1;;;0;3 time=0.031s;;;0
//     db.example 7000 FAILED: 1 of 2 addresses FAILED
//     \t192.0.2.7 refused 0.000s
//   The warn and crit fields of hosts_failed are the thresholds' ranges.
//   A run with addresses not tried says how many after the counts. A run
//   that ended in an error names its class, code, the TLS reason for the
//   class tls, and the innermost text of the error's chain (its first
//   kCauseBytes bytes), and gives the time alone as performance data; each
//   record of the chain under the first follows on a "reason" line. With
//   verbose, every host and address is listed.
//   The performance data ends with signin_time and the sign-in's phases
//   (signin_resolve, ..., see SignInTimes.h) as far as it got, after an
//   error too. A certificate that gives WARNING or CRITICAL
//   (--certificate-days) puts "certificate expires in 9 days (2027-01-12)"
//   on the status line, before the rest when it is the worse cause, and a
//   line naming its subject, issuer and time before the hosts.
//
// prometheus: the text exposition format, each family once with HELP and
//   TYPE, every series labelled login and service (service_host()):
//   tarvix_up, tarvix_status (the exit status), tarvix_host_up{host,port,name},
//   tarvix_address_up{host,port,address},
//   tarvix_address_connect_seconds{host,port,address} (addresses whose
//   connect was tried), tarvix_hosts, tarvix_hosts_failed,
//   tarvix_run_duration_seconds, tarvix_last_run_timestamp_seconds,
//   tarvix_signin_seconds{phase} for the phases the sign-in reached,
//   tarvix_certificate_expiry_timestamp_seconds and
//   tarvix_certificate_info{subject,issuer} when the service presented a
//   certificate, and tarvix_error_info{code,class[,reason]} when the run
//   ended in an error.
//   A repeated label set is written once (its first host counts). Control
//   characters in label values are written as visible escapes (\x0D), so
//   that a parser reading the file as text lines reads every value.
//
// json: one object:
//   {"format": 1, "login": login, "service": URL, "service_host": label,
//    "started": RFC 3339 UTC time, "duration_seconds": number,
//    "status": "OK"|"WARNING"|"CRITICAL"|"UNKNOWN",
//    "result": "ok"|"failed"|"error",
//    "error": null | {"code": "0x640002", "class": word, "reason": null|word,
//                     "text": text, "reasons": [{"code", "text"}...]},
//    "certificate": null | {"not_after": RFC 3339 UTC time, "days_left",
//                           "subject", "issuer"},
//    "signin": {"resolve", "connect", "tls", "processing", "transfer",
//               "total"}: seconds, null for a phase not reached,
//    "hosts": [{"host", "port", "name", "ok", "outcome",
//               "addresses": [{"address", "ok", "outcome", "connect_seconds"}]}]}
//   "reasons" is the whole chain, the error itself first. A host's outcome
//   is "ok", "failed", "unresolved", "timeout" (its name look-up was cut by
//   the deadline), "invalid-port" or "not-tried"; an address's is "ok",
//   "refused", "timeout", "unreachable", "not-tried" or the system error's
//   name; connect_seconds is null when no connect was tried.

#include <string>
#include <string_view>

#include "monitor/Report.h"

namespace Monitor {

// What the reason on the plugin's status line is cut to.
inline constexpr std::size_t kCauseBytes = 200;

// Where a rendering goes, piece by piece.
class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(std::string_view text) = 0;
};

void nagios_output(const Report& report, bool verbose, Sink& out);
void prometheus_output(const Report& report, Sink& out);
void json_output(const Report& report, Sink& out);

// The plugin line of a run that ends UNKNOWN before it has a report.
std::string unknown_line(std::string_view text);

// bytes as they may stand in a plugin output line: valid UTF-8, control
// characters as visible escapes, and "|", which starts the performance
// data, as its escape too.
std::string plugin_text(std::string_view bytes);

// The first at most max_bytes bytes of bytes (made valid UTF-8), cut before
// a character that would not fit, with "..." after a cut.
std::string cut_text(std::string_view bytes, std::size_t max_bytes);

// bytes (made valid UTF-8) as a JSON string, quotes included.
void append_json_string(std::string& out, std::string_view bytes);

}  // namespace Monitor
