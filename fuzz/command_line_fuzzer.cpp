// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary argument lists through the command-line library with the
// tool's grammar: prefixes - and /, separators = and :, parameters h, u, p.
// Input: little-endian UTF-16 units, tokens separated by a zero unit. A first
// byte with its low bit set selects case-insensitive keywords and a flag.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/CommandLine.h"
#include "common/Error.h"
#include "common/ParametrizedParser.h"
#include "common/TokenEnumerator.h"

namespace {

using namespace Common::ParametrizedParser;

std::vector<std::u16string> split_tokens(const std::uint8_t* data, std::size_t size) {
  std::vector<std::u16string> tokens(1);
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const char16_t unit = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    if (unit == 0) {
      tokens.emplace_back();
    } else {
      tokens.back().push_back(unit);
    }
  }
  return tokens;
}

template <class Traits>
void run(const std::vector<std::u16string>& tokens, bool with_flag) {
  PrefixBuilder prefixes;
  prefixes.add("-").add("/");
  ValueSeparatorBuilder separators;
  separators.add("=").add(":");
  KeywordsBuilder<Traits> keywords;
  keywords.add_parameter(u"h").add_parameter(u"u").add_parameter(u"p");
  if (with_flag) keywords.add_flag(u"V");
  const auto parser = make_parser(prefixes, separators, keywords);

  std::vector<const char16_t*> pointers;
  for (const std::u16string& token : tokens) pointers.push_back(token.c_str());
  const auto enumerator = Common::make_token_enumerator(pointers.data(), pointers.data() + pointers.size());
  try {
    const auto command_line = Common::make_command_line(*enumerator, *parser);
    if (enumerator->has_current()) __builtin_trap();
    for (std::uint32_t i = 0; i < command_line->argument_count(); ++i) command_line->argument(i);
    for (const char16_t* keyword : {u"h", u"u", u"p", u"U"}) {
      const auto values = command_line->parameters(keyword);
      const std::u16string last = command_line->parameter(keyword, u"\uFFFF");
      if (values.empty() ? last != u"\uFFFF" : last != values.back()) __builtin_trap();
    }
    command_line->has_flag(u"v");
  } catch (const Common::Error& error) {
    // A rejected token is left current.
    if (error.code() != Common::kParseCommandLineError || !enumerator->has_current()) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto tokens = split_tokens(data + 1, size - 1);
  if (data[0] & 1) {
    run<CaseInsensitiveKeywordTraits>(tokens, true);
  } else {
    run<KeywordTraits>(tokens, false);
  }
  return 0;
}
