// SPDX-License-Identifier: Apache-2.0
#pragma once
// Files the monitor is handed that hold a secret (the password) or decide
// what it trusts (a CA file): read only when they pass the rule OpenSSH
// applies to a private key (see Platform::private_file_fault), or to its
// own files when only writers count, never waiting on a FIFO.
// A refusal is one line for the operator that names the file; it holds the
// path as given, for each output to escape its own way.

#include <cstddef>
#include <string>

namespace Monitor {

enum class FileRule {
  // A regular file whose owner and access bits keep it private.
  private_file,
  // A regular file, anybody may read, that nobody but root or the running
  // user could have written or put in its place: its owner, a symbolic
  // link to it and its directory are judged (Platform::file_safety).
  trusted_file,
  // A regular file, whatever its owner and access bits: one the service
  // manager made for this user alone.
  regular_file,
};

struct FileText {
  std::string text;     // up to the bound; empty on a refusal
  std::string problem;  // empty when the file was read
};

// purpose names the file in the problem, such as "the password file".
FileText read_checked_file(const std::string& path, const std::string& purpose, FileRule rule, std::size_t max_bytes);

}  // namespace Monitor
