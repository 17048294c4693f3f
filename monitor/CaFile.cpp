// SPDX-License-Identifier: Apache-2.0
#include "monitor/CaFile.h"

#include "monitor/CheckedFile.h"

namespace Monitor {

namespace {

// Far more than any set of roots.
constexpr std::size_t kMaxBytes = std::size_t{4} << 20;
constexpr char kPemCertificate[] = "-----BEGIN CERTIFICATE-----";

}  // namespace

CaFileResult read_ca_file(const std::string& path) {
  // One byte past the bound tells a file that is too large.
  const FileText file = read_checked_file(path, "the CA file", FileRule::trusted_file, kMaxBytes + 1);
  if (!file.problem.empty()) return {"", file.problem};
  if (file.text.size() > kMaxBytes) return {"", "the CA file " + path + " is larger than 4 MiB"};
  if (file.text.find(kPemCertificate) == std::string::npos)
    return {"", "the CA file " + path + " holds no PEM certificate"};
  return {file.text, ""};
}

}  // namespace Monitor
