// SPDX-License-Identifier: Apache-2.0
#include "exporter/SmallFile.h"

#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Exporter {

namespace {

// Reads a whole file through the platform's descriptor calls into a string and gives up past 1
// MiB; a failure leaves its text in problem, with the system's reason when a call failed.
constexpr std::size_t kMaxBytes = 1 << 20;

std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

}  // namespace

std::optional<std::string> read_small_file(const std::string& path, std::string& problem) {
  const int file = Platform::open_file(path.c_str(), Platform::FileAccess::read, Platform::FileDisposition::open_existing);
  if (file < 0) {
    problem = "cannot open " + path + reason();
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  long count = 0;
  // At exactly 1048576 bytes one more read still runs and must find the end; a longer file stops
  // at most 4096 bytes past the limit.
  while (text.size() <= kMaxBytes && (count = Platform::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  // Taken before close_file, which may change the last error.
  const std::string failure = count < 0 ? reason() : "";
  Platform::close_file(file);
  if (count < 0) problem = "cannot read " + path + failure;
  else if (text.size() > kMaxBytes) problem = path + " is longer than 1 MiB";
  else return text;
  return std::nullopt;
}

}  // namespace Exporter
