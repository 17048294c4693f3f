// SPDX-License-Identifier: Apache-2.0
#pragma once
// --ca-file: the PEM certificates trusted for this run in place of the
// carried roots and the side archive. What a run trusts decides whom it
// sends the password to, so the file is taken only when no one but this
// user or root could have written it or put it in its place (see
// CheckedFile.h); it is read once, and what was read is what libcurl gets.

#include <string>

namespace Monitor {

struct CaFileResult {
  std::string bundle;   // the file's text; empty when refused
  std::string problem;  // why it was refused, for the operator
};

CaFileResult read_ca_file(const std::string& path);

}  // namespace Monitor
