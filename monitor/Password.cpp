// SPDX-License-Identifier: Apache-2.0
#include "monitor/Password.h"

#include <cstdio>

#include "app/SignIn.h"
#include "common/Utf8.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Monitor {

namespace {

constexpr std::size_t kMaxPasswordBytes = 4096;

std::string first_line(std::string text) {
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

PasswordResult from_text(const std::string& text, const std::string& source) {
  const std::string line = first_line(text);
  if (line.empty()) return {u"", source + " holds no password"};
  return {Common::decode_utf8(line), ""};
}

// The system's reason for the failure of the last call, in parentheses.
std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

}  // namespace

PasswordResult read_password_file(const std::string& path, bool private_only) {
  const int file = Platform::open_file(path.c_str(), Platform::FileAccess::read, Platform::FileDisposition::open_existing);
  if (file < 0) return {u"", "cannot open the password file " + path + reason()};
  if (private_only && Platform::readable_by_others(file)) {
    Platform::close_file(file);
    return {u"", "the password file " + path + " may be read by its group or others; allow its owner only (chmod 600)"};
  }
  std::string text;
  char buffer[512];
  long count = 0;
  while (text.size() < kMaxPasswordBytes && (count = Platform::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  const std::string failure = count < 0 ? reason() : "";
  Platform::close_file(file);
  if (count < 0) return {u"", "cannot read the password file " + path + failure};
  return from_text(text, "the password file " + path);
}

PasswordResult read_password(const std::optional<std::string>& password_file, std::int64_t input_timeout_ms) {
  if (password_file) return read_password_file(*password_file, true);
  const std::string credentials = Platform::environment_value("CREDENTIALS_DIRECTORY");
  // systemd makes the credential readable by the service's user alone.
  if (!credentials.empty()) return read_password_file(credentials + "/password", false);
  if (!Platform::input_is_terminal())
    return from_text(Platform::read_input_line(input_timeout_ms), "standard input");
  const std::u16string typed = App::read_password_unechoed([] {
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
  });
  // The line end typed was not echoed.
  std::fputs("\n", stderr);
  if (typed.empty()) return {u"", "no password was typed", true};
  return {typed, "", true};
}

}  // namespace Monitor
