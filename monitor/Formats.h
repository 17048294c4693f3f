// SPDX-License-Identifier: Apache-2.0
#pragma once
// The three renderings of a report. Every text that comes from the service
// (host names, addresses, names, error texts) is escaped for its format, so
// that no host name can forge a line, a label or a field.
//
// nagios: the plugin output of the monitoring-plugins guidelines, a status
//   line with performance data, then one line per failed host and address:
//     TARVIX CRITICAL - 1 of 2 hosts FAILED | hosts=2;;;0 hosts_failed=1;;1;0;2 addresses_failed=1;;;0;3 time=0.031s;;;0
//     db.example 7000 FAILED: 1 of 2 addresses FAILED
//     \t192.0.2.7 refused 0.000s
//   With verbose, every host and address is listed.
//
// prometheus: the text exposition format, each family once with HELP and
//   TYPE: tarvix_up, tarvix_host_up{host,port,name},
//   tarvix_address_up{host,port,address},
//   tarvix_address_connect_seconds{host,port,address} (addresses whose
//   connect was tried), tarvix_hosts, tarvix_hosts_failed,
//   tarvix_run_duration_seconds, tarvix_last_run_timestamp_seconds, and
//   tarvix_error_info{code,class} when the run ended in an error. A repeated
//   label set is written once (its first host counts).
//
// json: one object:
//   {"format": 1, "service": URL, "started": RFC 3339 UTC time,
//    "duration_seconds": number, "status": "OK"|"WARNING"|"CRITICAL"|"UNKNOWN",
//    "result": "ok"|"failed"|"error",
//    "error": null | {"code": "0x640002", "class": word, "text": text},
//    "hosts": [{"host", "port", "name", "ok", "outcome",
//               "addresses": [{"address", "ok", "outcome", "connect_seconds"}]}]}
//   A host's outcome is "ok", "failed", "unresolved" or "timeout" (its name
//   look-up was cut by the deadline); an address's is "ok", "refused",
//   "timeout", "unreachable" or the system error's name; connect_seconds is
//   null when no connect was tried.

#include <string>

#include "monitor/Report.h"

namespace Monitor {

std::string nagios_output(const Report& report, bool verbose);
std::string prometheus_output(const Report& report);
std::string json_output(const Report& report);

// bytes as they may stand in a plugin output line: valid UTF-8, control
// characters as visible escapes, and "|", which starts the performance
// data, as its escape too.
std::string plugin_text(std::string_view bytes);

// bytes as valid UTF-8: each byte that starts no valid sequence becomes
// U+FFFD.
std::string valid_utf8(std::string_view bytes);

}  // namespace Monitor
