// SPDX-License-Identifier: Apache-2.0
#include "monitor/CaFile.h"

#include <optional>

#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Monitor {

namespace {

// Far more than any set of roots.
constexpr std::size_t kMaxBytes = std::size_t{4} << 20;
constexpr char kPemCertificate[] = "-----BEGIN CERTIFICATE-----";

std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Empty when the file may be trusted.
std::string safety_problem(Platform::FileSafety safety, const std::string& path) {
  const std::string file = "the CA file " + path;
  const std::string directory = "the directory of the CA file " + path;
  switch (safety) {
    case Platform::FileSafety::safe: return "";
    case Platform::FileSafety::foreign_owner: return file + " belongs to neither root nor this user";
    case Platform::FileSafety::open_to_writers:
      return file + " may be written by its group or others; allow its owner only (chmod go-w)";
    case Platform::FileSafety::foreign_directory: return directory + " belongs to neither root nor this user";
    case Platform::FileSafety::directory_open_to_writers:
      return directory + " may be written by its group or others";
    case Platform::FileSafety::unknown: break;
  }
  return "cannot examine the CA file " + path + reason();
}

}  // namespace

CaFileResult read_ca_file(const std::string& path) {
  const int file = Platform::open_file(path.c_str(), Platform::FileAccess::read, Platform::FileDisposition::open_existing);
  if (file < 0) return {"", "cannot open the CA file " + path + reason()};
  const std::string unsafe = safety_problem(Platform::file_safety(file, directory_of(path).c_str()), path);
  if (!unsafe.empty()) {
    Platform::close_file(file);
    return {"", unsafe};
  }
  std::string text;
  char buffer[4096];
  long count = 0;
  while (text.size() <= kMaxBytes && (count = Platform::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  const std::string failure = count < 0 ? reason() : "";
  Platform::close_file(file);
  if (count < 0) return {"", "cannot read the CA file " + path + failure};
  if (text.size() > kMaxBytes) return {"", "the CA file " + path + " is larger than 4 MiB"};
  if (text.find(kPemCertificate) == std::string::npos) return {"", "the CA file " + path + " holds no PEM certificate"};
  return {text, ""};
}

}  // namespace Monitor
