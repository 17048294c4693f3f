// SPDX-License-Identifier: Apache-2.0
#pragma once
// The parsed command line: plain arguments in order, the flags given, and
// for each parameter keyword its values in command-line order.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/NonCopyable.h"
#include "common/ParametrizedParser.h"
#include "common/TokenEnumerator.h"

namespace Common {

class CommandLine : private NonCopyable {
 public:
  virtual ~CommandLine() = default;
  virtual std::uint32_t argument_count() const = 0;
  // Requires index < argument_count().
  virtual std::u16string argument(std::uint32_t index) const = 0;
  virtual bool has_flag(std::u16string_view keyword) const = 0;
  // Every value given for keyword, in order; empty when it was not given.
  virtual std::vector<std::u16string> parameters(std::u16string_view keyword) const = 0;
  // The last value given for keyword (which may be empty), or default_value
  // when the keyword was not given.
  virtual std::u16string parameter(std::u16string_view keyword, std::u16string_view default_value) const = 0;
};

// Parses every remaining token of tokens, which is left at its end. Keywords
// are compared exactly when the parser is case-sensitive, otherwise by their
// lower-case form. Parse errors propagate unchanged.
std::unique_ptr<CommandLine> make_command_line(TokenEnumerator& tokens, const CommandLineParser& parser);

}  // namespace Common
