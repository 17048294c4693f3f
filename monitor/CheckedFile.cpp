// SPDX-License-Identifier: Apache-2.0
#include "monitor/CheckedFile.h"

#include <optional>

#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Monitor {

namespace {

// The system's reason for the failure of the last call, in parentheses:
// read before any other call (an allocation of the message, say) may
// change it.
std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

// What is wrong with the file, after its name; empty when it may be read.
// Owner and access bits count for a private file alone.
std::string fault_text(Platform::PrivateFileFault fault, FileRule rule) {
  using Platform::PrivateFileFault;
  const bool private_file = rule == FileRule::private_file;
  const bool owned = rule != FileRule::regular_file;
  switch (fault) {
    case PrivateFileFault::none: return "";
    case PrivateFileFault::not_regular: return " is not a regular file";
    case PrivateFileFault::unknown: return " cannot be examined" + reason();
    case PrivateFileFault::foreign_owner: return owned ? " belongs to neither root nor the running user" : "";
    case PrivateFileFault::open_to_writers:
      if (!owned) return "";
      return private_file ? " may be written by its group or others; allow its owner only (chmod 600)"
                          : " may be written by its group or others; allow its owner only (chmod go-w)";
    case PrivateFileFault::open_to_readers:
      return private_file ? " may be read by its group or others; allow its owner only (chmod 600), or the "
                            "running user's own group (chmod 640)"
                          : "";
  }
  return "";
}

// What is wrong with the name that led to a trusted file; empty when
// nothing is. The file's own owner and bits are judged before.
std::string placement_text(Platform::FileSafety safety, const std::string& name) {
  using Platform::FileSafety;
  switch (safety) {
    case FileSafety::safe:
    case FileSafety::foreign_owner:
    case FileSafety::open_to_writers: return "";
    case FileSafety::foreign_link:
      return name + " is reached through a symbolic link of neither root nor the running user";
    case FileSafety::foreign_directory: return "the directory of " + name + " belongs to neither root nor the running user";
    case FileSafety::directory_open_to_writers:
      return "the directory of " + name + " may be written by its group or others";
    case FileSafety::unknown: break;
  }
  const std::string why = reason();
  return name + " cannot be examined" + why;
}

}  // namespace

FileText read_checked_file(const std::string& path, const std::string& purpose, FileRule rule, std::size_t max_bytes) {
  const std::string name = purpose + " " + path;
  const int file = Platform::open_file_to_judge(path.c_str());
  if (file < 0) {
    const std::string why = reason();
    return {"", "cannot open " + name + why};
  }
  std::string fault = fault_text(Platform::private_file_fault(file), rule);
  if (!fault.empty()) fault = name + fault;
  if (fault.empty() && rule == FileRule::trusted_file)
    fault = placement_text(Platform::file_safety(file, path.c_str()), name);
  if (!fault.empty()) {
    Platform::close_file(file);
    return {"", fault};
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
