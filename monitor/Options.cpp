// SPDX-License-Identifier: Apache-2.0
#include "monitor/Options.h"

#include <charconv>
#include <cmath>

#include "app/SignIn.h"
#include "common/Widen.h"
#include "platform/LongOptions.h"

namespace Monitor {

namespace {

enum Option : std::size_t {
  kLogin, kUrl, kPasswordFile, kFormat, kTimeout, kConnectTimeout, kParallel,
  kWarning, kCritical, kEmpty, kOutput, kVerbose, kVersion, kHelp, kPublish, kPublishTo,
};

// In the order of Option.
const std::vector<Platform::LongOption> kTable = {
    {"login", 'l', true},       {"url", 'H', true},      {"password-file", '\0', true},
    {"format", '\0', true},     {"timeout", 't', true},  {"connect-timeout", '\0', true},
    {"parallel", '\0', true},   {"warning", 'w', true},  {"critical", 'c', true},
    {"empty", '\0', true},      {"output", 'o', true},   {"verbose", 'v', false},
    {"version", 'V', false},    {"help", 'h', false},     {"publish", '\0', true},
    {"publish-to", '\0', true},
};

// Days at most, so that the milliseconds never overflow.
constexpr double kMaxSeconds = 86400;

std::optional<std::chrono::milliseconds> seconds(const std::string& text) {
  double value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || !(value > 0) || value > kMaxSeconds)
    return std::nullopt;
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(value * 1000)));
}

std::optional<std::size_t> count(const std::string& text, std::size_t smallest) {
  std::size_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty() || value < smallest)
    return std::nullopt;
  return value;
}

std::optional<Format> format(const std::string& text) {
  if (text == "nagios") return Format::kNagios;
  if (text == "prometheus") return Format::kPrometheus;
  if (text == "json") return Format::kJson;
  return std::nullopt;
}

std::optional<Status> empty_status(const std::string& text) {
  if (text == "ok") return Status::kOk;
  if (text == "warning") return Status::kWarning;
  if (text == "critical") return Status::kCritical;
  return std::nullopt;
}

std::string bad_value(std::size_t option, const std::string& value, const char* wanted) {
  return "option '--" + std::string(kTable[option].name) + "' needs " + wanted + ", not '" + value + "'";
}

// The error line, empty when the value fits.
std::string apply(Options& options, std::size_t option, const std::string& value) {
  const auto set = [&](auto parsed, auto& target, const char* wanted) {
    if (!parsed) return bad_value(option, value, wanted);
    target = *parsed;
    return std::string();
  };
  switch (static_cast<Option>(option)) {
    case kLogin: options.login = value; break;
    case kUrl: options.url = value; break;
    case kPasswordFile: options.password_file = value; break;
    case kFormat: return set(format(value), options.format, "nagios, prometheus or json");
    case kTimeout: return set(seconds(value), options.timeout, "a number of seconds above 0");
    case kConnectTimeout: return set(seconds(value), options.connect_timeout, "a number of seconds above 0");
    case kParallel: return set(count(value, 1), options.parallel, "a whole number from 1");
    case kWarning: {
      std::size_t warning = 0;
      const std::string error = set(count(value, 0), warning, "a whole number");
      if (error.empty()) options.thresholds.warning = warning;
      return error;
    }
    case kCritical: return set(count(value, 0), options.thresholds.critical, "a whole number");
    case kEmpty: return set(empty_status(value), options.thresholds.empty, "ok, warning or critical");
    case kOutput: options.output = value; break;
    case kVerbose: options.verbose = true; break;
    case kVersion: options.version = true; break;
    case kHelp: options.help = true; break;
    case kPublish: options.publish = value; break;
    case kPublishTo: options.publish_to = value; break;
  }
  return "";
}

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  const Platform::ParsedOptions found = Platform::parse_long_options(arguments, kTable);
  parsed.error = found.error;
  for (const Platform::ParsedOption& option : found.options) {
    if (!parsed.error.empty()) break;
    parsed.error = apply(parsed.options, option.option, option.value);
  }
  const Options& options = parsed.options;
  if (parsed.error.empty() && options.publish.has_value() != options.publish_to.has_value())
    parsed.error = "options '--publish' and '--publish-to' go together";
  if (parsed.error.empty() && !options.help && !options.version && !options.publish && options.login.empty())
    parsed.error = "option '--login' is required";
  return parsed;
}

std::string usage_text() {
  return "Usage: tarvix-monitor -l LOGIN [-H URL] [--password-file=FILE]\n"
         "         [--format=nagios|prometheus|json] [-t SECONDS] [--connect-timeout=SECONDS]\n"
         "         [--parallel=N] [-w N] [-c N] [--empty=ok|warning|critical] [-o FILE] [-v]\n"
         "       tarvix-monitor --publish=FILE --publish-to=FILE\n"
         "       tarvix-monitor -V | -h\n";
}

std::string help_text() {
  return usage_text() +
         "\n"
         "Signs in to the storage service, gets the account's hosts and tries a TCP\n"
         "connection to every address of every host, in parallel and bounded in time.\n"
         "\n"
         "  -l, --login=LOGIN         the account's login (required)\n"
         "  -H, --url=URL             the service, a URL or a host name (default: " +
         Common::narrow(App::default_service_host()) +
         ")\n"
         "      --password-file=FILE  the password's file, kept private as ssh keeps a key;\n"
         "                            otherwise $CREDENTIALS_DIRECTORY/password, standard\n"
         "                            input when it is not a terminal, or a prompt\n"
         "      --format=FORMAT       nagios (default), prometheus or json\n"
         "  -t, --timeout=SECONDS     the whole run's time limit (default 30)\n"
         "      --connect-timeout=SECONDS  each address's time limit (default 10)\n"
         "      --parallel=N          addresses tried at once (default 16)\n"
         "  -w, --warning=N           WARNING from N failed hosts (default: none)\n"
         "  -c, --critical=N          CRITICAL from N failed hosts (default 1)\n"
         "      --empty=STATUS        status of an account without hosts: ok, warning\n"
         "                            (default) or critical\n"
         "  -o, --output=FILE         write the report to FILE, replacing it at once\n"
         "  -v, --verbose             list every host and address in the nagios format\n"
         "      --publish=FILE        as root, after a sandboxed run: copy its report FILE\n"
         "      --publish-to=FILE     to this FILE, owned by root, mode 0644; no check is made\n"
         "  -V, --version             print the version\n"
         "  -h, --help                print this help\n"
         "\n"
         "Exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n";
}

}  // namespace Monitor
