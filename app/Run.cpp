// SPDX-License-Identifier: Apache-2.0
#include "app/Run.h"

#include <cstdio>
#include <memory>
#include <string>

#include "app/Probe.h"
#include "common/CaughtError.h"
#include "common/CommandLine.h"
#include "common/Error.h"
#include "common/ParametrizedParser.h"
#include "common/SiteTag.h"
#include "common/SystemError.h"
#include "common/TokenEnumerator.h"
#include "common/Utf8.h"
#include "common/VisibleText.h"
#include "common/Widen.h"
#include "fs/file_object.h"
#include "http/Endpoint.h"
#include "http/QuilHost.h"
#include "http/ServiceUrl.h"
#include "messages/Messages.h"
#include "platform/Arguments.h"
#include "platform/InterruptedStatus.h"
#include "platform/Interrupts.h"
#include "resources/ResourceError.h"
#include "signin/PasswordPrompt.h"
#include "signin/SignIn.h"

namespace App {

namespace {

namespace Parser = Common::ParametrizedParser;

constexpr std::uint32_t kUnit = 0x0A000001;
constexpr std::uint32_t kProbeTimeoutMs = 10000;

// Built once before the entry runs, by widening 8-bit literals.
const std::u16string kLoginKeyword = Common::widen("u");
const std::u16string kPasswordKeyword = Common::widen("p");
const std::u16string kHostKeyword = Common::widen("h");
const std::u16string kDefaultServiceHost = SignIn::default_service_host();

// Standard output that cannot be written (a closed pipe, a full disk) ends
// the run: no further host is probed, and the failure is told on standard
// error instead.
void flush_output() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return;
  throw Common::from_last_error(Common::site_tag(kUnit, 3), "fflush", u"standard output", Fs::kWriteError,
                                TextFormat::Msg::kWriteFailed.text());
}

void write_line(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  flush_output();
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

// The typed line end is not echoed, so what follows continues on the
// prompt's line.
std::u16string prompt_for_password() {
  return SignIn::read_password_unechoed([] {
    std::fputs("Enter password: ", stdout);
    flush_output();
  });
}

const char* outcome(bool reached) { return reached ? "Ok" : "FAILED"; }

// Prints nothing more for a host whose probe an interrupt cut short.
void check_host(const Quil::Host& host) {
  const auto port = static_cast<std::int32_t>(host.port);
  // Control characters in the service's host text could drive the
  // terminal or forge result lines; they are written as escapes.
  std::fputs("Check for ", stdout);
  std::fputs(Common::visible_text(host.host).c_str(), stdout);
  std::printf(" %d", port);
  // The line shows while its addresses are tried, which can take seconds.
  flush_output();
  AddressResults results;
  const std::int32_t result = ProbeHost(host.host, port, kProbeTimeoutMs, results);
  if (Platform::pending_interrupt() != 0) return;
  std::printf(" %s\n", outcome(result == kProbeReached));
  flush_output();
  for (const auto& [address, reached] : results) {
    std::printf("\t%s %s\n", address.c_str(), outcome(reached));
    flush_output();
  }
}

// Notes which tokens the parser reads as the password option.
class PasswordFinder final : public Common::CommandLineArgumentHandler {
 public:
  bool found = false;
  void on_argument(std::u16string_view) override {}
  void on_flag(std::u16string_view) override {}
  void on_parameter(std::u16string_view keyword, std::u16string_view) override {
    found = found || keyword == kPasswordKeyword;
  }
};

// A password given as an option stays readable in the process's argument
// memory (ps, /proc/<pid>/cmdline) for the whole run unless it is wiped.
// Prefix, keyword and separator are one byte each, so the value starts at
// the argument's fourth byte.
void erase_password_options(const std::vector<const char16_t*>& tokens, const Common::CommandLineParser& parser) {
  for (std::size_t index = 0; index < tokens.size(); ++index) {
    auto single = Common::make_token_enumerator(&tokens[index], &tokens[index] + 1);
    PasswordFinder finder;
    parser.parse(*single, finder);
    if (finder.found) Platform::erase_program_argument(index, 3);
  }
}

// The first line of the report and the system's reason, on standard error.
int report_output_failure(const Common::Error& failure) {
  const std::string text = Common::console_text(failure);
  const std::string reason = Common::visible_text(Common::narrow(failure.reason().text()));
  std::fprintf(stderr, "%s (standard output: %s)\n", text.substr(0, text.find('\n')).c_str(), reason.c_str());
  return 2;
}

int report(const Common::Error& error) {
  if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();
  if (std::ferror(stdout)) return report_output_failure(error);
  try {
    write_line(Common::console_text(error).c_str());
  } catch (const Common::Error& failure) {
    return report_output_failure(failure);
  }
  return 2;
}

}  // namespace

void PrintUsage() {
  const std::string host = Common::narrow(kDefaultServiceHost);
  write_line("Usage: -u=<login> [ -h=<url> -p=<password> ]");
  write_line("");
  write_line("Optional parameters");
  write_line("\t-p=<password>\t You will be prompted for password if you don't specify this option");
  write_line(("\t-h=<url>\t Url to rest api service (default: " + host + ")").c_str());
}

int run(const std::vector<std::string>& arguments) {
  // By the time an exception arrives here the run's objects, the temporary
  // directory among them, are released. Exceptions other than the shared
  // error type are reported as one of its values.
  try {
    std::vector<std::u16string> texts;
    for (const std::string& argument : arguments) texts.push_back(Common::decode_utf8(argument));
    std::vector<const char16_t*> tokens;
    for (const std::u16string& text : texts) tokens.push_back(text.c_str());
    auto enumerator = Common::make_token_enumerator(tokens.data(), tokens.data() + tokens.size());
    auto parser = make_option_parser();
    auto command_line = Common::make_command_line(*enumerator, *parser);
    erase_password_options(tokens, *parser);

    const std::u16string login = command_line->parameter(kLoginKeyword, u"");
    if (login.empty()) {
      PrintUsage();
      return 1;
    }
    std::u16string password = command_line->parameter(kPasswordKeyword, u"");
    if (password.empty()) password = prompt_for_password();
    if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();

    const Http::Endpoint service{Quil::NormalizeServiceUrl(Common::narrow(command_line->parameter(kHostKeyword, kDefaultServiceHost))),
                                 SignIn::kServicePort};
    SignIn::Session session({service, login, password});
    std::vector<Quil::Host> hosts = session.hosts();
    for (const Quil::Host& host : hosts) {
      check_host(host);
      if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();
    }
    // Everything is released in the reverse of the order it was made: the host list,
    // the session (the client, then the certificates' directory), the command line objects.
    return 0;
  } catch (...) {
    // Any other exception is told under the code of damaged resources: the
    // tool has one code for faults of its own.
    return report(Common::caught_error(Common::site_tag(kUnit, 4), Resources::kResourceErrorCode));
  }
}

}  // namespace App
