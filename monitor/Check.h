// SPDX-License-Identifier: Apache-2.0
#pragma once
// The monitoring run: options, password, sign-in and host list, the
// parallel probe, the report in the chosen format. Returns the status of
// the plugin guidelines (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN), or
// 128 + n when signal n interrupted the run.

#include <chrono>
#include <string>
#include <vector>

#include "monitor/Options.h"
#include "monitor/Report.h"

namespace Monitor {

// What runs the monitor with --serve; its status is the run's.
using Server = int (*)(const Options& options);

// The arguments after the program path, as bytes.
int run(const std::vector<std::string>& arguments, Server serve);

// One check of the account the options name (login, URL, time limits,
// thresholds), signed in with the password and over by the deadline. The
// service is trusted by the PEM certificates of ca_bundle, or the program's
// own when it is empty. The report holds the error that ended it, if any;
// nothing is written.
Report check_account(const Options& options, const std::u16string& password, const std::string& ca_bundle,
                     std::chrono::steady_clock::time_point deadline);

// The report of the account before any check: its login, service and
// thresholds, started and ended now.
Report unchecked_report(const Options& options);

}  // namespace Monitor
