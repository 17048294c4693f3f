// SPDX-License-Identifier: Apache-2.0
#include "platform/LongOptions.h"

#include <getopt.h>

namespace Platform {

namespace {

// The short options of the table with ':' after those that take a value.
// '+' stops at the first operand instead of moving operands to the end, so
// every argument keeps its place; ':' makes getopt_long tell a missing
// value from an unknown option.
std::string short_options(const std::vector<LongOption>& table) {
  std::string text = "+:";
  for (const LongOption& option : table) {
    if (option.short_name == '\0') continue;
    text.push_back(option.short_name);
    if (option.takes_value) text.push_back(':');
  }
  return text;
}

// getopt_long has moved past the argument it could not use.
std::string option_text(const char* argument, int short_name) {
  if (short_name != 0) return std::string("-") + static_cast<char>(short_name);
  const std::string text = argument;
  return text.substr(0, text.find('='));
}

// The option's own argument: the one before its separate value, if any.
const char* option_argument(char* const* argv, const char* value) {
  const char* last = argv[optind - 1];
  return value == last ? argv[optind - 2] : last;
}

// getopt_long takes any unambiguous prefix for a long option; a prefix
// could read "--password=secret" as "--password-file=secret" and show the
// secret in the message about a missing file, so only whole names count.
bool whole_name(const char* argument, const char* name) {
  const std::string given = std::string(argument).substr(2);
  return given.substr(0, given.find('=')) == name;
}

}  // namespace

ParsedOptions parse_long_options(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<LongOption>& table) {
  std::vector<option> longs;
  for (const LongOption& entry : table)
    longs.push_back({entry.name, entry.takes_value ? required_argument : no_argument, nullptr, 0});
  longs.push_back({nullptr, 0, nullptr, 0});

  std::vector<std::string> copies{program};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& copy : copies) argv.push_back(copy.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());
  const std::string shorts = short_options(table);

  ParsedOptions parsed;
  opterr = 0;
  optind = 0;  // 0 resets the scanner's state, including the position inside "-abc"
  for (;;) {
    int long_index = -1;
    const int found = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), &long_index);
    if (found == -1) break;
    if (found == '?' || found == ':') {
      const std::string name = option_text(argv[static_cast<std::size_t>(optind - 1)], optopt);
      parsed.error = found == '?' ? "unknown option '" + name + "'" : "option '" + name + "' needs a value";
      return parsed;
    }
    std::size_t index = 0;
    if (long_index >= 0) {
      index = static_cast<std::size_t>(long_index);
      const char* argument = option_argument(argv.data(), optarg);
      if (!whole_name(argument, table[index].name)) {
        parsed.error = "unknown option '" + option_text(argument, 0) + "'";
        return parsed;
      }
    } else {
      while (table[index].short_name != found) ++index;
    }
    parsed.options.push_back({index, optarg ? optarg : ""});
  }
  if (optind < argc) parsed.error = "unexpected argument '" + std::string(argv[static_cast<std::size_t>(optind)]) + "'";
  return parsed;
}

}  // namespace Platform
