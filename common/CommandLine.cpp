// SPDX-License-Identifier: Apache-2.0
#include "common/CommandLine.h"

#include <map>

namespace Common {

namespace {

// The command line as it is being built: the parser's handler.
class CommandLineHandler : public CommandLine, public CommandLineArgumentHandler {};

// Stores what the parser reports, sorted into plain arguments, flags and parameters. Keywords pass
// through Traits::normalize both when stored and when looked up, so the two sides must keep using
// the same Traits.
template <class Traits>
class CommandLineImpl final : public CommandLineHandler, private Traits {
 public:
  void on_argument(std::u16string_view token) override { arguments_.emplace_back(token); }
  void on_flag(std::u16string_view keyword) override { flags_.insert(Traits::normalize(keyword)); }
  void on_parameter(std::u16string_view keyword, std::u16string_view value) override {
    // Repeated keywords collect their values in order: after h=a and h=b, parameters() gives both
    // and parameter() gives b.
    parameters_[Traits::normalize(keyword)].emplace_back(value);
  }

  std::uint32_t argument_count() const override { return static_cast<std::uint32_t>(arguments_.size()); }
  // Not range checked: index must be below argument_count().
  std::u16string argument(std::uint32_t index) const override { return arguments_[index]; }
  bool has_flag(std::u16string_view keyword) const override { return flags_.contains(Traits::normalize(keyword)); }

  std::vector<std::u16string> parameters(std::u16string_view keyword) const override {
    const auto found = parameters_.find(Traits::normalize(keyword));
    return found != parameters_.end() ? found->second : std::vector<std::u16string>{};
  }

  // The default stands in only for an absent keyword; a stored empty value is returned as empty.
  std::u16string parameter(std::u16string_view keyword, std::u16string_view default_value) const override {
    const auto found = parameters_.find(Traits::normalize(keyword));
    // An entry exists only once a value was stored, so back() is safe.
    return found != parameters_.end() ? found->second.back() : std::u16string(default_value);
  }

 private:
  // Owned copies, so the views passed to the handler need not outlive the call.
  std::vector<std::u16string> arguments_;
  ParametrizedParser::TextSet flags_;
  std::map<std::u16string, std::vector<std::u16string>, std::less<>> parameters_;
};

template <class Traits>
std::unique_ptr<CommandLine> collect(TokenEnumerator& tokens, const CommandLineParser& parser) {
  // The loop ends only because each parse call moves tokens forward; a parser that leaves the
  // current token in place would never finish.
  auto command_line = std::make_unique<CommandLineImpl<Traits>>();
  while (tokens.has_current()) parser.parse(tokens, *command_line);
  return command_line;
}

}  // namespace

// The parser's case rule picks the Traits, so that lookups treat keywords as the parser does.
std::unique_ptr<CommandLine> make_command_line(TokenEnumerator& tokens, const CommandLineParser& parser) {
  if (parser.is_case_sensitive()) return collect<ParametrizedParser::KeywordTraits>(tokens, parser);
  return collect<ParametrizedParser::CaseInsensitiveKeywordTraits>(tokens, parser);
}

}  // namespace Common
