#include "app/Run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "common/CommandLine.h"
#include "common/Error.h"
#include "common/ParametrizedParser.h"
#include "common/TokenEnumerator.h"
#include "common/Widen.h"
#include "platform/Console.h"
#include "platform/Interrupts.h"

#ifndef TARVIX_DEFAULT_HOST
#error "TARVIX_DEFAULT_HOST names the service host used when -h is absent"
#endif

namespace App {

namespace {

namespace Parser = Common::ParametrizedParser;

// Built once before the entry runs, by widening 8-bit literals.
const std::u16string kLoginKeyword = Common::widen("u");
const std::u16string kPasswordKeyword = Common::widen("p");
const std::u16string kHostKeyword = Common::widen("h");
const std::u16string kDefaultServiceHost = Common::widen(TARVIX_DEFAULT_HOST);

void write_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string narrow(const std::u16string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (char16_t unit : text) bytes.push_back(static_cast<char>(unit & 0xFF));
  return bytes;
}

std::unique_ptr<Common::CommandLineParser> make_option_parser() {
  Parser::KeywordsBuilder<Parser::KeywordTraits> keywords;
  keywords.add_parameter(kHostKeyword).add_parameter(kLoginKeyword).add_parameter(kPasswordKeyword);
  Parser::ValueSeparatorBuilder separators;
  separators.add("=").add(":");
  Parser::PrefixBuilder prefixes;
  prefixes.add("-").add("/");
  return Parser::make_parser(prefixes, separators, keywords);
}

// Echo stays off only while the password is typed; the typed line end is
// not echoed either, so what follows continues on the prompt's line.
std::u16string prompt_for_password() {
  Platform::set_input_echo(false);
  std::fputs("Enter password: ", stdout);
  std::fflush(stdout);
  std::u16string password = Platform::read_input_word();
  Platform::set_input_echo(true);
  return password;
}

int interrupted_status() { return 128 + Platform::pending_interrupt(); }

int report(const Common::Error& error) {
  if (Platform::pending_interrupt() != 0) return interrupted_status();
  write_line(Common::console_text(error).c_str());
  return 2;
}

}  // namespace

void PrintUsage() {
  const std::string host = narrow(kDefaultServiceHost);
  write_line("Usage: -u=<login> [ -h=<url> -p=<password> ]");
  write_line("");
  write_line("Optional parameters");
  write_line("\t-p=<password>\t You will be prompted for password if you don't specify this option");
  write_line(("\t-h=<url>\t Url to rest api service (default: " + host + ")").c_str());
  std::fflush(stdout);
}

int run(const std::vector<std::u16string>& arguments) {
  try {
    std::vector<const char16_t*> tokens;
    for (const std::u16string& argument : arguments) tokens.push_back(argument.c_str());
    auto enumerator = Common::make_token_enumerator(tokens.data(), tokens.data() + tokens.size());
    auto parser = make_option_parser();
    auto command_line = Common::make_command_line(*enumerator, *parser);

    const std::u16string login = command_line->parameter(kLoginKeyword, u"");
    if (login.empty()) {
      PrintUsage();
      return 1;
    }
    std::u16string password = command_line->parameter(kPasswordKeyword, u"");
    if (password.empty()) password = prompt_for_password();
    if (Platform::pending_interrupt() != 0) return interrupted_status();
    return 0;
  } catch (const Common::Error& error) {
    return report(error);
  }
}

}  // namespace App
