// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as the exporter's settings files: the first byte
// chooses an account's settings file (with its OPTIONS words) or the web
// configuration. Each must give settings or a problem text, never a crash,
// a hang or an exception; settings read must hold what the file's rules
// promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "exporter/Accounts.h"
#include "exporter/WebConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string problem;
  if (data[0] & 1) {
    const auto settings = Exporter::parse_web_settings(text, problem);
    if (!settings && problem.empty()) std::abort();
    if (settings && settings->cert_file.has_value() != settings->key_file.has_value()) std::abort();
  } else {
    const auto options = Exporter::parse_account_settings(text, problem);
    if (!options && problem.empty()) std::abort();
    if (options && (options->login.empty() || options->format != Monitor::Format::kPrometheus)) std::abort();
  }
  return 0;
}
