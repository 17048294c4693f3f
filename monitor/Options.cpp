// SPDX-License-Identifier: Apache-2.0
#include "monitor/Options.h"

#include <charconv>
#include <cmath>

#include "common/Widen.h"
#include "http/ServiceUrl.h"
#include "platform/LongOptions.h"
#include "signin/SignIn.h"

namespace Monitor {

namespace {

// Handed to the option parser by both parse functions, for the command line and for a check's own
// options.
constexpr char kProgram[] = "tarvix-monitor";

// Days at most, so that the milliseconds never overflow.
constexpr double kMaxSeconds = 86400;

// Takes fractions and needs the whole text to be a number: "1.5" gives 1500 ms, while "5s" and an
// empty text give none.
std::optional<std::chrono::milliseconds> seconds(const std::string& text) {
  double value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Written as !(value > 0) so that "nan", which from_chars reads, is refused too; "inf" fails
  // against the upper bound.
  if (failure != std::errc() || end != text.data() + text.size() || !(value > 0) || value > kMaxSeconds)
    return std::nullopt;
  // Rounded up, so a tiny limit never becomes zero: 0.0001 s is 0.1 ms and gives 1 ms.
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(value * 1000)));
}

// from_chars reads no sign for an unsigned type, so "-1" and "+1" are refused instead of wrapping
// round, and a number too large for size_t is reported as a failure.
std::optional<std::size_t> count(const std::string& text, std::size_t smallest) {
  std::size_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size() || text.empty() || value < smallest)
    return std::nullopt;
  return value;
}

// Compared exactly, so "JSON" is not taken; only the state of -t is read in any case.
std::optional<Format> format(const std::string& text) {
  if (text == "nagios") return Format::kNagios;
  if (text == "prometheus") return Format::kPrometheus;
  if (text == "json") return Format::kJson;
  return std::nullopt;
}

// "unknown" is left out on purpose of the option's value list; deadline_status adds it for -t
// before it falls back to this function.
std::optional<Status> empty_status(const std::string& text) {
  if (text == "ok") return Status::kOk;
  if (text == "warning") return Status::kWarning;
  if (text == "critical") return Status::kCritical;
  return std::nullopt;
}

// -t's state is named in any case, as monitoring-plugins' own -t takes it.
std::optional<Status> deadline_status(std::string text) {
  // Lowered by hand for A to Z, so the result does not depend on the locale; text is a copy, so
  // the caller's value stays as typed for the error line.
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (text == "unknown") return Status::kUnknown;
  return empty_status(text);
}

// Both halves of one -t value, kept together so that they are stored only when both could be read.
struct Deadline {
  std::chrono::milliseconds timeout;
  Status status;
};

// SECONDS[:STATE]
std::optional<Deadline> deadline(const std::string& text) {
  const std::size_t colon = text.find(':');
  // Without a colon the position is npos and substr gives the whole text. "20:Unknown" splits into
  // 20000 ms and kUnknown.
  const std::optional<std::chrono::milliseconds> limit = seconds(text.substr(0, colon));
  if (!limit) return std::nullopt;
  if (colon == std::string::npos) return Deadline{*limit, Status::kCritical};
  // A colon demands a state: "20:" leaves an empty word here and is refused, not taken for the
  // default.
  const std::optional<Status> status = deadline_status(text.substr(colon + 1));
  if (!status) return std::nullopt;
  return Deadline{*limit, *status};
}

// What the value should have been, or nullptr when it fits.
using Apply = const char* (*)(Options& options, const std::string& value);

// Target is written only when the value could be read, so a refused value leaves the setting as it
// was. The returned words finish the sentence that apply() builds.
template <typename Parsed, typename Target>
const char* store(const Parsed& parsed, Target& target, const char* wanted) {
  if (!parsed) return wanted;
  target = *parsed;
  return nullptr;
}

// An option whose value is kept as given.
template <auto member>
const char* keep(Options& options, const std::string& value) {
  options.*member = value;
  return nullptr;
}

// For options without a value; the string is there only so that the function fits Apply.
template <auto member>
const char* flag(Options& options, const std::string&) {
  options.*member = true;
  return nullptr;
}

// These texts follow "needs" in the error line, as in: option '--warning' needs a range such as 1,
// not 'x'.
constexpr char kSeconds[] = "a number of seconds above 0";
constexpr char kRange[] = "a range such as 1, 2:, ~:3, 1:4 or @1:2";

// What an option belongs to: one check's measure, a run of its own, or
// serving; help, version and --serve itself go with anything.
enum class Role { kCheck, kRun, kServe, kAny };

// One option in full: how it is spelled, when it is allowed and what it does with its value. A new
// option takes a row here and a mention in usage_text and help_text.
struct Row {
  Platform::LongOption option;
  Role role;
  Apply apply;
};

// A parsed option refers to its row by index, and long_options() hands out the names in this same
// order. Roles are not checked while values are stored; the parse functions do that. The lambdas
// capture nothing, which lets them stand as plain function pointers.
const Row kRows[] = {
    {{"login", 'l', true}, Role::kRun, keep<&Options::login>},
    {{"url", 'H', true}, Role::kRun,
     [](Options& o, const std::string& v) -> const char* {
       // An empty value (a line left out of a unit's settings, say) must not
       // pass for a service that cannot be found.
       if (Quil::NormalizeServiceUrl(v) == "https://") return "a URL or a host name";
       // The normalised form serves the test only; the URL is kept as given.
       o.url = v;
       return nullptr;
     }},
    {{"password-file", '\0', true}, Role::kRun, keep<&Options::password_file>},
    {{"format", '\0', true}, Role::kRun,
     [](Options& o, const std::string& v) { return store(format(v), o.format, "nagios, prometheus or json"); }},
    {{"timeout", 't', true}, Role::kCheck,
     [](Options& o, const std::string& v) -> const char* {
       // One value sets two fields, and neither is touched unless the whole of it is valid, so
       // store() does not fit here.
       const std::optional<Deadline> limit = deadline(v);
       if (!limit) return "a number of seconds above 0, then maybe ':' and ok, warning, critical or unknown";
       o.timeout = limit->timeout;
       o.thresholds.deadline = limit->status;
       return nullptr;
     }},
    {{"connect-timeout", '\0', true}, Role::kCheck,
     [](Options& o, const std::string& v) { return store(seconds(v), o.connect_timeout, kSeconds); }},
    {{"parallel", '\0', true}, Role::kCheck,
     [](Options& o, const std::string& v) { return store(count(v, 1), o.parallel, "a whole number from 1"); }},
    {{"warning", 'w', true}, Role::kCheck,
     [](Options& o, const std::string& v) { return store(parse_range(v), o.thresholds.warning, kRange); }},
    {{"critical", 'c', true}, Role::kCheck,
     [](Options& o, const std::string& v) { return store(parse_range(v), o.thresholds.critical, kRange); }},
    {{"empty", '\0', true}, Role::kCheck,
     [](Options& o, const std::string& v) {
       return store(empty_status(v), o.thresholds.empty, "ok, warning or critical");
     }},
    {{"output", 'o', true}, Role::kRun, keep<&Options::output>},
    {{"certificate-days", '\0', true}, Role::kCheck,
     [](Options& o, const std::string& v) {
       return store(parse_certificate_days(v), o.certificate_days, "WARN or WARN,CRIT in whole days");
     }},
    {{"ca-file", '\0', true}, Role::kRun, keep<&Options::ca_file>},
    {{"verbose", 'v', false}, Role::kRun, flag<&Options::verbose>},
    {{"version", 'V', false}, Role::kAny, flag<&Options::version>},
    {{"help", 'h', false}, Role::kAny, flag<&Options::help>},
    {{"publish", '\0', true}, Role::kRun, keep<&Options::publish>},
    {{"publish-to", '\0', true}, Role::kRun, keep<&Options::publish_to>},
    {{"serve", '\0', true}, Role::kAny, keep<&Options::serve>},
    {{"accounts", '\0', true}, Role::kServe, keep<&Options::accounts>},
    {{"web-config", '\0', true}, Role::kServe, keep<&Options::web_config>},
    {{"max-checks", '\0', true}, Role::kServe,
     [](Options& o, const std::string& v) { return store(count(v, 1), o.max_checks, "a whole number from 1"); }},
};

// Built from kRows on the first call and kept, in the same order: the index the parser gives back
// must find the matching row in kRows.
const std::vector<Platform::LongOption>& long_options() {
  static const std::vector<Platform::LongOption> table = [] {
    std::vector<Platform::LongOption> options;
    for (const Row& row : kRows) options.push_back(row.option);
    return options;
  }();
  return table;
}

// Names the long form even when the short one was typed, so a bad -t value is reported as
// '--timeout'.
std::string option_name(const Platform::ParsedOption& given) {
  return "'--" + std::string(kRows[given.option].option.name) + "'";
}

// The error line, empty when the value fits.
std::string apply(Options& options, const Platform::ParsedOption& given) {
  // given.option is used as an index without a range check, so it must come from a parse with
  // long_options().
  const Row& row = kRows[given.option];
  const char* wanted = row.apply(options, given.value);
  if (wanted == nullptr) return "";
  return "option " + option_name(given) + " needs " + wanted + ", not '" + given.value + "'";
}

}  // namespace

// Works in stages, each skipped once an error is set, so the first problem found is the one
// reported: the syntax, the values, the roles, then the options that need one another. On an error
// the options may be filled in part and are not to be used.
ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed;
  const Platform::ParsedOptions found = Platform::parse_long_options(kProgram, arguments, long_options());
  parsed.error = found.error;
  // An option given twice is applied twice, and the later entry replaces the earlier one.
  for (const Platform::ParsedOption& option : found.options) {
    if (!parsed.error.empty()) break;
    parsed.error = apply(parsed.options, option);
  }
  const Options& options = parsed.options;
  // The accounts' own settings files hold each check's options when serving.
  for (const Platform::ParsedOption& option : found.options) {
    if (!parsed.error.empty()) break;
    // Roles wait until all values are stored, because --serve may come after the options it
    // excludes: "-l me --serve=:9934" has to be refused as surely as the other order.
    const Role role = kRows[option.option].role;
    if (options.serve && (role == Role::kRun || role == Role::kCheck))
      parsed.error = "option " + option_name(option) + " does not go with '--serve'";
    else if (!options.serve && role == Role::kServe)
      parsed.error = "option " + option_name(option) + " needs '--serve'";
  }
  // has_value() tells whether the option was given at all, so an empty file name still counts as
  // given.
  if (parsed.error.empty() && options.publish.has_value() != options.publish_to.has_value())
    parsed.error = "options '--publish' and '--publish-to' go together";
  // Checked last, with the modes that make no check of their own exempt. Help and version lift
  // this demand only; a bad value beside them is still an error.
  if (parsed.error.empty() && !options.help && !options.version && !options.publish && !options.serve &&
      options.login.empty())
    parsed.error = "option '--login' is required";
  return parsed;
}

// Reads the options of a single check with the same table and value rules as the command line. No
// login is demanded, and options that are valid elsewhere, --help and --login among them, are
// refused.
ParsedCommandLine parse_check_options(const std::vector<std::string>& words) {
  ParsedCommandLine parsed;
  const Platform::ParsedOptions found = Platform::parse_long_options(kProgram, words, long_options());
  parsed.error = found.error;
  for (const Platform::ParsedOption& option : found.options) {
    if (!parsed.error.empty()) break;
    // Tested before the value is applied, the reverse of parse_command_line: the role decides
    // alone here, so a foreign option never changes the settings.
    if (kRows[option.option].role != Role::kCheck)
      parsed.error = "option " + option_name(option) + " is not one of a check's own options";
    else
      parsed.error = apply(parsed.options, option);
  }
  return parsed;
}

// The short form, which also opens help_text(), so an option added here shows up in both.
std::string usage_text() {
  return "Usage: tarvix-monitor -l LOGIN [-H URL] [--password-file=FILE]\n"
         "         [--format=nagios|prometheus|json] [-t SECONDS[:STATE]] [--connect-timeout=SECONDS]\n"
         "         [--parallel=N] [-w RANGE] [-c RANGE] [--empty=ok|warning|critical] [-o FILE] [-v]\n"
         "         [--certificate-days=WARN[,CRIT]] [--ca-file=FILE]\n"
         "       tarvix-monitor --publish=FILE --publish-to=FILE\n"
         "       tarvix-monitor --serve=[ADDRESS]:PORT [--accounts=DIR] [--web-config=FILE]\n"
         "         [--max-checks=N]\n"
         "       tarvix-monitor -V | -h\n";
}

// Only the service's host name is looked up when the text is built. The other defaults, such as 30
// seconds, 16 addresses or port 9934, are written out in the text, so a default changed in the
// options has to be changed here as well.
std::string help_text() {
  return usage_text() +
         "\n"
         "Signs in to the storage service, gets the account's hosts and tries a TCP\n"
         "connection to every address of every host, in parallel and bounded in time.\n"
         "\n"
         "  -l, --login=LOGIN         the account's login (required)\n"
         "  -H, --url=URL             the service, a URL (its port is used) or a host\n"
         "                            name (default: " +
         Common::narrow(SignIn::default_service_host()) +
         ")\n"
         "      --password-file=FILE  the password's file, kept private as ssh keeps a key;\n"
         "                            otherwise $CREDENTIALS_DIRECTORY/password, standard\n"
         "                            input when it is not a terminal, or a prompt\n"
         "      --format=FORMAT       nagios (default), prometheus or json\n"
         "  -t, --timeout=SECONDS[:STATE]  the whole run's time limit (default 30), and the\n"
         "                            status of a run it cuts short: ok, warning, critical\n"
         "                            (default) or unknown\n"
         "      --connect-timeout=SECONDS  the time the service and each address get to\n"
         "                            accept the connection (default 10)\n"
         "      --parallel=N          addresses tried at once (default 16)\n"
         "  -w, --warning=RANGE       WARNING when the failed hosts are outside RANGE\n"
         "                            (inside it with @; default: none)\n"
         "  -c, --critical=RANGE      CRITICAL when the failed hosts are outside RANGE\n"
         "                            (default 0: from one failed host)\n"
         "      --empty=STATUS        status of an account without hosts: ok, warning\n"
         "                            (default) or critical\n"
         "  -o, --output=FILE         write the report to FILE, replacing it at once\n"
         "      --certificate-days=WARN[,CRIT]  WARNING when the service's certificate\n"
         "                            expires in less than WARN days, CRITICAL in less\n"
         "                            than CRIT (default: neither)\n"
         "      --ca-file=FILE        trust the PEM certificates of FILE alone, writable\n"
         "                            by its owner only, root or this user\n"
         "  -v, --verbose             list every host and address in the nagios format\n"
         "      --publish=FILE        as root, after a sandboxed run: copy its report FILE\n"
         "      --publish-to=FILE     to this FILE, owned by root, mode 0644; no check is made\n"
         "      --serve=[ADDRESS]:PORT  answer Prometheus scrapes there instead, one check\n"
         "                            per scrape of /probe?account=NAME (default address\n"
         "                            127.0.0.1, port 9934)\n"
         "      --accounts=DIR        the accounts' NAME.conf and NAME.password files\n"
         "                            (default /etc/tarvix/monitor)\n"
         "      --web-config=FILE     TLS and basic authentication of the scrapes, needed\n"
         "                            to listen on an address other than loopback\n"
         "      --max-checks=N        checks of different accounts run at once (default 8)\n"
         "  -V, --version             print the version\n"
         "  -h, --help                print this help\n"
         "\n"
         "Exit status: 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN.\n";
}

}  // namespace Monitor
