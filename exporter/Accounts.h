// SPDX-License-Identifier: Apache-2.0
#pragma once
// The accounts an exporter checks, read from one directory:
//   NAME.conf      LOGIN=, URL= and OPTIONS=, as the timer units read them
//                  (systemd's environment-file lines: "#" and ";" comments,
//                  a value bare or in single or double quotes);
//   NAME.password  its first line, judged as --password-file is
//                  (monitor/CheckedFile.h); with $CREDENTIALS_DIRECTORY
//                  set, the credential accounts_NAME.password there instead
//                  (what LoadCredential=accounts:DIR makes of the directory).
// OPTIONS is a list of words split as a shell splits them, quotes and
// backslashes included, without running one: a "$" or "`" outside single
// quotes is refused, since nothing expands it. Only the check's own options
// (time limits, parallelism, thresholds) may appear there.
//
// Names are [A-Za-z0-9_.-]+, never "." or "..": no other name reaches the
// file system.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "monitor/Options.h"

namespace Exporter {

bool valid_account_name(std::string_view name);

// The words of text; nullopt with problem set when the text cannot be
// split (an open quote, a "$" or "`" outside single quotes).
std::optional<std::vector<std::string>> split_words(std::string_view text, std::string& problem);

// The check options of a settings file's text (login, URL and OPTIONS);
// nullopt with problem set when a line, OPTIONS or LOGIN is unusable.
std::optional<Monitor::Options> parse_account_settings(std::string_view text, std::string& problem);

struct Account {
  Monitor::Options options;
  std::u16string password;
};

struct AccountTable {
  std::map<std::string, Account> accounts;
  // One line per account left out, naming it and why.
  std::vector<std::string> problems;
  bool directory_read = true;
};

// Every NAME.conf of the directory with its password; credentials: the
// value of $CREDENTIALS_DIRECTORY, empty when unset. problems gets one line
// when the directory itself cannot be read.
AccountTable load_accounts(const std::string& directory, const std::string& credentials);

}  // namespace Exporter
