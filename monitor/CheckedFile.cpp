// SPDX-License-Identifier: Apache-2.0
#include "monitor/CheckedFile.h"

#include <optional>

#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Monitor {

namespace {

// The system's reason for the failure of the last call, in parentheses.
std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

// What is wrong with the file, after its name; empty when it may be read.
// Owner and access bits count for a private file alone.
std::string fault_text(Platform::PrivateFileFault fault, FileRule rule) {
  using Platform::PrivateFileFault;
  const bool private_file = rule == FileRule::private_file;
  switch (fault) {
    case PrivateFileFault::none: return "";
    case PrivateFileFault::not_regular: return " is not a regular file";
    case PrivateFileFault::unknown: return " cannot be examined" + reason();
    case PrivateFileFault::foreign_owner:
      return private_file ? " belongs to neither root nor the running user" : "";
    case PrivateFileFault::open_to_writers:
      return private_file ? " may be written by its group or others; allow its owner only (chmod 600)" : "";
    case PrivateFileFault::open_to_readers:
      return private_file ? " may be read by its group or others; allow its owner only (chmod 600), or the "
                            "running user's own group (chmod 640)"
                          : "";
  }
  return "";
}

}  // namespace

FileText read_checked_file(const std::string& path, const std::string& purpose, FileRule rule, std::size_t max_bytes) {
  const std::string name = purpose + " " + path;
  const int file = Platform::open_file_to_judge(path.c_str());
  if (file < 0) return {"", "cannot open " + name + reason()};
  const std::string fault = fault_text(Platform::private_file_fault(file), rule);
  if (!fault.empty()) {
    Platform::close_file(file);
    return {"", name + fault};
  }
  std::string text;
  char buffer[512];
  long count = 0;
  while (text.size() < max_bytes && (count = Platform::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  const std::string failure = count < 0 ? reason() : "";
  Platform::close_file(file);
  if (count < 0) return {"", "cannot read " + name + failure};
  return {text, ""};
}

}  // namespace Monitor
