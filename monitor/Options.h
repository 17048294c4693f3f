// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command line of tarvix-monitor, GNU style (see usage_text()).

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "monitor/Report.h"

namespace Monitor {

enum class Format { kNagios, kPrometheus, kJson };

struct Options {
  std::string login;
  std::optional<std::string> url;  // as given; absent: the default service
  std::optional<std::string> password_file;
  Format format = Format::kNagios;
  std::chrono::milliseconds timeout{30000};
  std::chrono::milliseconds connect_timeout{10000};
  std::size_t parallel = 16;
  Thresholds thresholds;
  CertificateDays certificate_days;
  std::optional<std::string> ca_file;
  std::optional<std::string> output;
  // Root's step after a sandboxed run (Publish.h): no check is made.
  std::optional<std::string> publish;
  std::optional<std::string> publish_to;
  bool verbose = false;
  bool version = false;
  bool help = false;
  // --serve: "[ADDRESS]:PORT" as given, and what only serving reads.
  std::optional<std::string> serve;
  std::string accounts = "/etc/tarvix/monitor";
  std::optional<std::string> web_config;
  std::size_t max_checks = 8;
};

struct ParsedCommandLine {
  Options options;
  // Empty when the command line is usable; otherwise one line naming the
  // option at fault.
  std::string error;
};

// arguments: after the program path.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// OPTIONS= of an account's settings file, as words: the check's own options
// (time limits, parallelism, thresholds) and nothing else.
ParsedCommandLine parse_check_options(const std::vector<std::string>& words);

std::string usage_text();
std::string help_text();

}  // namespace Monitor
