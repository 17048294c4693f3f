// SPDX-License-Identifier: Apache-2.0
#include "monitor/Password.h"

#include <cstdio>

#include "common/Utf8.h"
#include "monitor/CheckedFile.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "signin/PasswordPrompt.h"

namespace Monitor {

namespace {

constexpr std::size_t kMaxPasswordBytes = 4096;

// With no '\n', find gives npos and substr keeps the whole text. Only one '\r' is dropped, so
// "abc\r\nxyz" yields "abc" while blanks around the password stay part of it.
std::string first_line(std::string text) {
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

PasswordResult from_text(const std::string& text, const std::string& source) {
  const std::string line = first_line(text);
  // Emptiness is judged after the cut: text that starts with a blank line holds no password,
  // whatever its later lines say.
  if (line.empty()) return {u"", source + " holds no password"};
  return {Common::decode_utf8(line), ""};
}

}  // namespace

PasswordResult read_password_file(const std::string& path, FileRule rule) {
  const FileText file = read_checked_file(path, "the password file", rule, kMaxPasswordBytes);
  if (!file.problem.empty()) return {u"", file.problem};
  return from_text(file.text, "the password file " + path);
}

PasswordResult read_password(const std::optional<std::string>& password_file, std::int64_t input_timeout_ms) {
  if (password_file) return read_password_file(*password_file, FileRule::private_file);
  // An empty value counts like an unset one and falls through to standard input. Once the variable
  // has a value, a problem with its file is returned as the result, and no later source is tried.
  const std::string credentials = Platform::environment_value("CREDENTIALS_DIRECTORY");
  // systemd makes the credential readable by the service's user alone.
  if (!credentials.empty()) return read_password_file(credentials + "/password", FileRule::regular_file);
  if (!Platform::input_is_terminal())
    return from_text(Platform::read_input_line(input_timeout_ms), "standard input");
  const std::u16string typed = SignIn::read_password_line_unechoed([] {
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
  });
  // The line end typed was not echoed.
  std::fputs("\n", stderr);
  // prompted is set even when nothing was typed, so the caller can tell this from an empty file or
  // pipe.
  if (typed.empty()) return {u"", "no password was typed", true};
  return {typed, "", true};
}

}  // namespace Monitor
