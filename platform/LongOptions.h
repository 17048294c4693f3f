// SPDX-License-Identifier: Apache-2.0
#pragma once
// GNU long options (getopt_long): "--name=value", "--name value", and the
// short form "-n value" or "-nvalue" where an option has one. Long names
// are taken whole, never abbreviated.

#include <cstddef>
#include <string>
#include <vector>

namespace Platform {

struct LongOption {
  const char* name;
  char short_name;  // '\0': none
  bool takes_value;
};

struct ParsedOption {
  std::size_t option;  // index into the table
  std::string value;   // empty for an option without value
};

struct ParsedOptions {
  std::vector<ParsedOption> options;  // in command-line order
  // Empty when every argument was understood; otherwise one line that names
  // the unknown option, the option without its value, or the stray operand.
  std::string error;
};

// program: the program's name; arguments: its arguments after its path.
ParsedOptions parse_long_options(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::vector<LongOption>& table);

}  // namespace Platform
