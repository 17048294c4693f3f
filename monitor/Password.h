// SPDX-License-Identifier: Apache-2.0
#pragma once
// Where the monitor's password comes from, never from the command line:
//   1. --password-file: its first line; refused unless it is a regular
//      file kept private as ssh wants a private key (CheckedFile.h);
//   2. $CREDENTIALS_DIRECTORY/password (systemd's LoadCredential=), when
//      the variable is set: its first line;
//   3. standard input when it is not a terminal: its first line, if it
//      comes within the run's time;
//   4. otherwise a prompt on standard error, the password the whole line
//      read from the terminal with echo off (the time a person takes to
//      type it is not the run's).

#include <cstdint>
#include <optional>
#include <string>

#include "monitor/CheckedFile.h"

namespace Monitor {

struct PasswordResult {
  std::u16string password;  // empty: none
  std::string problem;      // why there is none, for the operator (unescaped)
  bool prompted = false;    // typed at the prompt
};

PasswordResult read_password(const std::optional<std::string>& password_file, std::int64_t input_timeout_ms);

// The first line of the file at path, when it passes the rule: private_file
// as --password-file, regular_file as a credential.
PasswordResult read_password_file(const std::string& path, FileRule rule);

}  // namespace Monitor
