// SPDX-License-Identifier: Apache-2.0
#pragma once
// The monitoring run: options, password, sign-in and host list, the
// parallel probe, the report in the chosen format. Returns the status of
// the plugin guidelines (0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN), or
// 128 + n when signal n interrupted the run.

#include <string>
#include <vector>

namespace Monitor {

// The arguments after the program path, as bytes.
int run(const std::vector<std::string>& arguments);

}  // namespace Monitor
