// SPDX-License-Identifier: Apache-2.0
#include "exporter/Accounts.h"

#include <algorithm>

#include "exporter/SmallFile.h"
#include "monitor/Password.h"
#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Exporter {

namespace {

constexpr std::string_view kSettingsSuffix = ".conf";

bool name_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (blank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (blank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A value as an environment file holds it: bare, or whole in quotes.
std::string unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return std::string(value.substr(1, value.size() - 2));
  return std::string(value);
}

struct Settings {
  std::optional<std::string> login;
  std::optional<std::string> url;
  std::string options;
};

std::optional<Settings> read_settings(std::string_view text, std::string& problem) {
  Settings settings;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problem = "line " + std::to_string(number) + " is not NAME=VALUE";
      return std::nullopt;
    }
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string value = unquoted(trimmed(line.substr(equals + 1)));
    if (key == "LOGIN") settings.login = value;
    else if (key == "URL") settings.url = value;
    else if (key == "OPTIONS") settings.options = value;
  }
  return settings;
}

std::string system_reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

std::vector<std::string> account_names(const std::vector<std::string>& entries) {
  std::vector<std::string> names;
  for (const std::string& entry : entries) {
    if (entry.size() <= kSettingsSuffix.size() || !entry.ends_with(kSettingsSuffix)) continue;
    const std::string name = entry.substr(0, entry.size() - kSettingsSuffix.size());
    if (valid_account_name(name)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The account, or nullopt with problem set.
std::optional<Account> load_account(const std::string& directory, const std::string& credentials,
                                    const std::string& name, std::string& problem) {
  const std::optional<std::string> text = read_small_file(directory + "/" + name + ".conf", problem);
  if (!text) return std::nullopt;
  std::optional<Monitor::Options> options = parse_account_settings(*text, problem);
  if (!options) {
    problem = name + ".conf: " + problem;
    return std::nullopt;
  }
  const Monitor::PasswordResult password =
      credentials.empty()
          ? Monitor::read_password_file(directory + "/" + name + ".password", Monitor::FileRule::private_file)
          : Monitor::read_password_file(credentials + "/accounts_" + name + ".password", Monitor::FileRule::regular_file);
  if (password.password.empty()) {
    problem = password.problem;
    return std::nullopt;
  }
  return Account{std::move(*options), password.password};
}

}  // namespace

bool valid_account_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && std::all_of(name.begin(), name.end(), name_character);
}

std::optional<std::vector<std::string>> split_words(std::string_view text, std::string& problem) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (blank(c) || c == '\n' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '$' || c == '`') {
      problem = std::string("'") + c + "' outside single quotes: nothing expands it here";
      return std::nullopt;
    }
    if (c == '\\' && i + 1 < text.size()) {
      word.push_back(text[++i]);
    } else if (c == '\'' || c == '"') {
      const std::size_t close = text.find(c, i + 1);
      if (close == std::string_view::npos) {
        problem = std::string("an open ") + (c == '\'' ? "single" : "double") + " quote";
        return std::nullopt;
      }
      const std::string_view quoted = text.substr(i + 1, close - i - 1);
      if (c == '"' && quoted.find_first_of("$`\\") != std::string_view::npos) {
        problem = "'$', '`' or '\\' inside double quotes: nothing expands it here";
        return std::nullopt;
      }
      word.append(quoted);
      i = close;
    } else {
      word.push_back(c);
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<Monitor::Options> parse_account_settings(std::string_view text, std::string& problem) {
  const std::optional<Settings> settings = read_settings(text, problem);
  if (!settings) return std::nullopt;
  if (!settings->login || settings->login->empty()) {
    problem = "LOGIN is missing";
    return std::nullopt;
  }
  const std::optional<std::vector<std::string>> words = split_words(settings->options, problem);
  if (!words) {
    problem = "OPTIONS: " + problem;
    return std::nullopt;
  }
  Monitor::ParsedCommandLine parsed = Monitor::parse_check_options(*words);
  if (!parsed.error.empty()) {
    problem = "OPTIONS: " + parsed.error;
    return std::nullopt;
  }
  parsed.options.login = *settings->login;
  if (settings->url && !settings->url->empty()) parsed.options.url = settings->url;
  parsed.options.format = Monitor::Format::kPrometheus;
  return parsed.options;
}

AccountTable load_accounts(const std::string& directory, const std::string& credentials) {
  AccountTable table;
  std::vector<std::string> entries;
  if (!Platform::list_directory(directory.c_str(), entries)) {
    table.problems.push_back("cannot read the accounts directory " + directory + system_reason());
    table.directory_read = false;
    return table;
  }
  for (const std::string& name : account_names(entries)) {
    std::string problem;
    std::optional<Account> account = load_account(directory, credentials, name, problem);
    if (account) table.accounts.emplace(name, std::move(*account));
    else table.problems.push_back("account " + name + " left out: " + problem);
  }
  return table;
}

}  // namespace Exporter
