// SPDX-License-Identifier: Apache-2.0
#include "monitor/Options.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Monitor::Options;
using Monitor::Status;

// The quotes keep an empty string, shown as '', apart from an option that was not given, and a
// value spelled none apart from both.
std::string text(const std::optional<std::string>& value) { return value ? "'" + *value + "'" : "none"; }

// An unset number shows as none, so it cannot be mistaken for a 0 that was given.
std::string text(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "none"; }

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a format is added.
std::string text(Monitor::Format format) {
  switch (format) {
    case Monitor::Format::kNagios: return "nagios";
    case Monitor::Format::kPrometheus: return "prometheus";
    case Monitor::Format::kJson: return "json";
  }
  // Reached only by a value outside the three formats.
  return "?";
}

// Every field, so that a row's expectation shows in full where it differs.
std::string text(const Options& options) {
  const Monitor::Thresholds& thresholds = options.thresholds;
  // The tests compare options only through this string. A field left out of it could go wrong
  // without any row failing, so a new option has to be added here as well. Times are printed in
  // milliseconds, the unit they are rounded to, and flags as 0 or 1. The warning range may be
  // unset, while there is always a critical one.
  return "login='" + options.login + "' url=" + text(options.url) + " password-file=" + text(options.password_file) +
         " format=" + text(options.format) + " timeout=" + std::to_string(options.timeout.count()) + "ms:" +
         Monitor::status_word(thresholds.deadline) +
         " connect-timeout=" + std::to_string(options.connect_timeout.count()) +
         "ms parallel=" + std::to_string(options.parallel) +
         " warning=" + (thresholds.warning ? thresholds.warning->text() : "none") +
         " critical=" + thresholds.critical.text() + " empty=" + Monitor::status_word(thresholds.empty) +
         " certificate-days=" + text(options.certificate_days.warning) + "," + text(options.certificate_days.critical) +
         " ca-file=" + text(options.ca_file) + " output=" + text(options.output) + " publish=" + text(options.publish) +
         "->" + text(options.publish_to) + " verbose=" + std::to_string(options.verbose) +
         " version=" + std::to_string(options.version) + " help=" + std::to_string(options.help) +
         " serve=" + text(options.serve) + " accounts='" + options.accounts +
         "' web-config=" + text(options.web_config) + " max-checks=" + std::to_string(options.max_checks);
}

TEST(Options, DefaultsAreThoseTheHelpNames) {
  // The arguments are passed without the program's name. The login is the one option that has to
  // be there, so this is the shortest command line for a check.
  const Monitor::ParsedCommandLine parsed = Monitor::parse_command_line({"-l", "alice"});
  EXPECT_EQ(parsed.error, "");
  // Written out in full and not built from a default Options, since that would agree with any
  // change to the defaults. The rows of the next test do start from the defaults and rely on this
  // one to pin them.
  EXPECT_EQ(text(parsed.options),
            "login='alice' url=none password-file=none format=nagios timeout=30000ms:CRITICAL "
            "connect-timeout=10000ms parallel=16 warning=none critical=0 empty=WARNING certificate-days=none,none "
            "ca-file=none output=none publish=none->none verbose=0 version=0 help=0 serve=none "
            "accounts='/etc/tarvix/monitor' web-config=none max-checks=8");
}

// A value may follow in the next argument, after '=' for a long option, or directly after a short
// one. In "-vlalice" the flag comes first and the rest belongs to -l. When an option is repeated,
// the last one counts.
TEST(Options, EveryOptionInEachOfItsForms) {
  // Two groups of rows need care. A time is rounded up, so 0.0001 seconds becomes 1 ms where
  // cutting it off would give a limit of 0. In a range a lone number is the upper end from 0, '~'
  // leaves the lower end open, nothing after ':' leaves the upper end open, and '@' sets the last
  // field.
  const struct {
    int line;
    std::vector<std::string> arguments;
    // Each function changes only the fields its row is about. An empty one says that the arguments
    // amount to the defaults, as with "--format=json" followed by "--format=nagios".
    std::function<void(Options&)> expect;  // what differs from the defaults with login alice
  } rows[] = {
      {__LINE__, {"--login=alice"}, [](Options&) {}},
      {__LINE__, {"--login", "alice"}, [](Options&) {}},
      {__LINE__, {"-lalice"}, [](Options&) {}},
      {__LINE__, {"-l", "bob", "-l", "alice"}, [](Options&) {}},
      {__LINE__, {"-l", "alice", "-H", "store.example"}, [](Options& o) { o.url = "store.example"; }},
      {__LINE__, {"-l", "alice", "--url=https://store.example:8443/x"},
       [](Options& o) { o.url = "https://store.example:8443/x"; }},
      {__LINE__, {"-l", "alice", "--password-file", "/run/pw"}, [](Options& o) { o.password_file = "/run/pw"; }},
      {__LINE__, {"-l", "alice", "--format=prometheus"}, [](Options& o) { o.format = Monitor::Format::kPrometheus; }},
      {__LINE__, {"-l", "alice", "--format=json"}, [](Options& o) { o.format = Monitor::Format::kJson; }},
      {__LINE__, {"-l", "alice", "--format=json", "--format=nagios"}, [](Options&) {}},
      // The time limits: seconds above 0 up to a day, rounded up to the millisecond.
      {__LINE__, {"-l", "alice", "-t", "5"}, [](Options& o) { o.timeout = std::chrono::seconds(5); }},
      {__LINE__, {"-l", "alice", "--timeout=2.5"}, [](Options& o) { o.timeout = std::chrono::milliseconds(2500); }},
      {__LINE__, {"-l", "alice", "-t", "0.0001"}, [](Options& o) { o.timeout = std::chrono::milliseconds(1); }},
      {__LINE__, {"-l", "alice", "-t", "86400"}, [](Options& o) { o.timeout = std::chrono::hours(24); }},
      {__LINE__, {"-l", "alice", "--connect-timeout=0.5"},
       [](Options& o) { o.connect_timeout = std::chrono::milliseconds(500); }},
      {__LINE__, {"-l", "alice", "--connect-timeout", "86400"},
       [](Options& o) { o.connect_timeout = std::chrono::hours(24); }},
      // -t SECONDS:STATE, the state in any case.
      {__LINE__, {"-l", "alice", "-t", "5:unknown"},
       [](Options& o) {
         o.timeout = std::chrono::seconds(5);
         // The state after the colon goes to the thresholds and not to the time limit, so one
         // option fills two fields.
         o.thresholds.deadline = Status::kUnknown;
       }},
      {__LINE__, {"-l", "alice", "-t", "7:OK"},
       [](Options& o) {
         o.timeout = std::chrono::seconds(7);
         o.thresholds.deadline = Status::kOk;
       }},
      {__LINE__, {"-l", "alice", "-t", "1:Warning"},
       [](Options& o) {
         o.timeout = std::chrono::seconds(1);
         // Given as "Warning": the state's case does not matter for -t. It does for --empty, where
         // "OK" is among the faults below.
         o.thresholds.deadline = Status::kWarning;
       }},
      {__LINE__, {"-l", "alice", "-t", "9:unknown", "-t", "3:critical"},
       [](Options& o) { o.timeout = std::chrono::seconds(3); }},
      {__LINE__, {"-l", "alice", "--parallel=1"}, [](Options& o) { o.parallel = 1; }},
      {__LINE__, {"-l", "alice", "--parallel", "100000"}, [](Options& o) { o.parallel = 100000; }},
      // Each form of a threshold range.
      {__LINE__, {"-l", "alice", "-w", "3"}, [](Options& o) { o.thresholds.warning = Monitor::Range{0, 3, false}; }},
      {__LINE__, {"-l", "alice", "--warning=2:"},
       [](Options& o) { o.thresholds.warning = Monitor::Range{2, std::nullopt, false}; }},
      {__LINE__, {"-l", "alice", "-w", "~:3"},
       [](Options& o) { o.thresholds.warning = Monitor::Range{std::nullopt, 3, false}; }},
      {__LINE__, {"-l", "alice", "-w1:4"}, [](Options& o) { o.thresholds.warning = Monitor::Range{1, 4, false}; }},
      {__LINE__, {"-l", "alice", "-w", "@1:2"}, [](Options& o) { o.thresholds.warning = Monitor::Range{1, 2, true}; }},
      {__LINE__, {"-l", "alice", "-c", "5"}, [](Options& o) { o.thresholds.critical = Monitor::Range{0, 5, false}; }},
      {__LINE__, {"-l", "alice", "--critical=@~:1"},
       [](Options& o) { o.thresholds.critical = Monitor::Range{std::nullopt, 1, true}; }},
      {__LINE__, {"-l", "alice", "--empty=ok"}, [](Options& o) { o.thresholds.empty = Status::kOk; }},
      {__LINE__, {"-l", "alice", "--empty=ok", "--empty=warning"}, [](Options&) {}},
      {__LINE__, {"-l", "alice", "--empty", "critical"}, [](Options& o) { o.thresholds.empty = Status::kCritical; }},
      {__LINE__, {"-l", "alice", "-o", "/var/lib/x.prom"}, [](Options& o) { o.output = "/var/lib/x.prom"; }},
      {__LINE__, {"-l", "alice", "--output=-"}, [](Options& o) { o.output = "-"; }},
      {__LINE__, {"-l", "alice", "--certificate-days=30"}, [](Options& o) { o.certificate_days.warning = 30; }},
      {__LINE__, {"-l", "alice", "--certificate-days", "30,7"},
       [](Options& o) {
         // The number before the comma is the warning bound and the one after it the critical one.
         // The row before this gives a single number and leaves the critical bound unset.
         o.certificate_days.warning = 30;
         o.certificate_days.critical = 7;
       }},
      {__LINE__, {"-l", "alice", "--ca-file=/etc/ca.pem"}, [](Options& o) { o.ca_file = "/etc/ca.pem"; }},
      {__LINE__, {"-l", "alice", "-v"}, [](Options& o) { o.verbose = true; }},
      {__LINE__, {"-vlalice"}, [](Options& o) { o.verbose = true; }},
      // Neither help, version nor publishing signs in: no login is needed.
      {__LINE__, {"-V"},
       [](Options& o) {
         // The loop fills in the login alice for every row, so a row without -l has to take it
         // away again.
         o.login.clear();
         o.version = true;
       }},
      {__LINE__, {"--help"},
       [](Options& o) {
         o.login.clear();
         o.help = true;
       }},
      {__LINE__, {"--publish=/run/r.prom", "--publish-to", "/var/lib/r.prom"},
       [](Options& o) {
         // The two paths are only accepted together; either one alone is among the faults below.
         o.login.clear();
         o.publish = "/run/r.prom";
         o.publish_to = "/var/lib/r.prom";
       }},
      {__LINE__, {"--serve=:9934"},
       [](Options& o) {
         o.login.clear();
         // The address is kept as it was typed, here without a host before the colon.
         o.serve = ":9934";
       }},
      {__LINE__, {"--serve", "127.0.0.1:9934", "--accounts=/srv/accounts", "--web-config", "/etc/web.yml",
                  "--max-checks=1", "-V"},
       [](Options& o) {
         // With --serve the other serving options are allowed, and --version does not clash with
         // them. All the values must arrive even though the version was asked for too.
         o.login.clear();
         o.serve = "127.0.0.1:9934";
         o.accounts = "/srv/accounts";
         o.web_config = "/etc/web.yml";
         o.max_checks = 1;
         o.version = true;
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Options expected;
    // Set before the row's function runs, so that the function can still clear it.
    expected.login = "alice";
    row.expect(expected);
    const Monitor::ParsedCommandLine parsed = Monitor::parse_command_line(row.arguments);
    // Checked before the options, so that a refused command line shows its message and not just a
    // difference in the fields.
    EXPECT_EQ(parsed.error, "");
    // Comparing the texts shows every differing field at once and needs no equality operator on
    // Options.
    EXPECT_EQ(text(parsed.options), text(expected));
  }
}

// A fault in a value names the long option even when the short one was typed: "-t 0" is reported
// as '--timeout'. An unknown option or a missing value is named as typed, so "-t" with nothing
// after it stays '-t'. For "--pass=secret" only the part before '=' is repeated, which keeps a
// password typed by mistake out of the message.
TEST(Options, EachFaultIsOneLineNamingTheOption) {
  const std::string seconds = "a number of seconds above 0";
  // Built on the plain wording, because --timeout takes everything --connect-timeout does and a
  // state besides. "5:ok" is therefore right for the one and a fault for the other.
  const std::string deadline = seconds + ", then maybe ':' and ok, warning, critical or unknown";
  // The same hint serves --warning and --critical. It also covers a range that is well formed but
  // has its lower end above the upper one, such as 3:1.
  const std::string range = "a range such as 1, 2:, ~:3, 1:4 or @1:2";
  // Several rows sit right at a limit: 86400.001 and 86401 seconds are just over a day, and 0 is
  // just below what --parallel and --max-checks take. In "-t -1" the -1 is read as the option's
  // value and not as another option.
  const struct {
    int line;
    std::vector<std::string> arguments;
    std::string error;
  } rows[] = {
      {__LINE__, {}, "option '--login' is required"},
      {__LINE__, {"-v"}, "option '--login' is required"},
      {__LINE__, {"--login="}, "option '--login' is required"},
      {__LINE__, {"-l", "alice", "-t", "0"}, "option '--timeout' needs " + deadline + ", not '0'"},
      {__LINE__, {"-l", "alice", "-t", "0:ok"}, "option '--timeout' needs " + deadline + ", not '0:ok'"},
      {__LINE__, {"-l", "alice", "-t", "-1"}, "option '--timeout' needs " + deadline + ", not '-1'"},
      {__LINE__, {"-l", "alice", "-t", "86400.001"}, "option '--timeout' needs " + deadline + ", not '86400.001'"},
      {__LINE__, {"-l", "alice", "-t", "1e9"}, "option '--timeout' needs " + deadline + ", not '1e9'"},
      {__LINE__, {"-l", "alice", "-t", "nan"}, "option '--timeout' needs " + deadline + ", not 'nan'"},
      {__LINE__, {"-l", "alice", "-t", "5s"}, "option '--timeout' needs " + deadline + ", not '5s'"},
      {__LINE__, {"-l", "alice", "-t", ""}, "option '--timeout' needs " + deadline + ", not ''"},
      {__LINE__, {"-l", "alice", "-t", "5:"}, "option '--timeout' needs " + deadline + ", not '5:'"},
      {__LINE__, {"-l", "alice", "-t", "5:late"}, "option '--timeout' needs " + deadline + ", not '5:late'"},
      {__LINE__, {"-l", "alice", "-t", ":ok"}, "option '--timeout' needs " + deadline + ", not ':ok'"},
      {__LINE__, {"-l", "alice", "--connect-timeout=0"}, "option '--connect-timeout' needs " + seconds + ", not '0'"},
      {__LINE__, {"-l", "alice", "--connect-timeout=86401"},
       "option '--connect-timeout' needs " + seconds + ", not '86401'"},
      {__LINE__, {"-l", "alice", "--connect-timeout=5:ok"},
       "option '--connect-timeout' needs " + seconds + ", not '5:ok'"},
      {__LINE__, {"-l", "alice", "--parallel=0"}, "option '--parallel' needs a whole number from 1, not '0'"},
      {__LINE__, {"-l", "alice", "--parallel=-1"}, "option '--parallel' needs a whole number from 1, not '-1'"},
      {__LINE__, {"-l", "alice", "--parallel=1.5"}, "option '--parallel' needs a whole number from 1, not '1.5'"},
      {__LINE__, {"-l", "alice", "--parallel="}, "option '--parallel' needs a whole number from 1, not ''"},
      {__LINE__, {"-l", "alice", "--format=xml"}, "option '--format' needs nagios, prometheus or json, not 'xml'"},
      {__LINE__, {"-l", "alice", "--empty=unknown"}, "option '--empty' needs ok, warning or critical, not 'unknown'"},
      {__LINE__, {"-l", "alice", "--empty=OK"}, "option '--empty' needs ok, warning or critical, not 'OK'"},
      {__LINE__, {"-l", "alice", "-w", "3:1"}, "option '--warning' needs " + range + ", not '3:1'"},
      {__LINE__, {"-l", "alice", "-c", "x"}, "option '--critical' needs " + range + ", not 'x'"},
      {__LINE__, {"-l", "alice", "--certificate-days=x"},
       "option '--certificate-days' needs WARN or WARN,CRIT in whole days, not 'x'"},
      {__LINE__, {"-l", "alice", "--certificate-days=30,"},
       "option '--certificate-days' needs WARN or WARN,CRIT in whole days, not '30,'"},
      // An empty service (a setting left out of a unit file) is no default.
      {__LINE__, {"-l", "alice", "--url="}, "option '--url' needs a URL or a host name, not ''"},
      {__LINE__, {"-l", "alice", "-H", ""}, "option '--url' needs a URL or a host name, not ''"},
      {__LINE__, {"--publish=/run/r.prom"}, "options '--publish' and '--publish-to' go together"},
      {__LINE__, {"-l", "alice", "--publish-to=/var/lib/r.prom"}, "options '--publish' and '--publish-to' go together"},
      // The command line's own faults come before any value's.
      {__LINE__, {"-l", "alice", "--bogus"}, "unknown option '--bogus'"},
      {__LINE__, {"-l", "alice", "-x"}, "unknown option '-x'"},
      {__LINE__, {"-t", "0", "--bogus"}, "unknown option '--bogus'"},
      {__LINE__, {"-l", "alice", "--pass=secret"}, "unknown option '--pass'"},
      {__LINE__, {"-l", "alice", "--verbose=yes"}, "unknown option '--verbose'"},
      {__LINE__, {"-l", "alice", "-t"}, "option '-t' needs a value"},
      {__LINE__, {"-l", "alice", "--ca-file"}, "option '--ca-file' needs a value"},
      {__LINE__, {"-l", "alice", "extra"}, "unexpected argument 'extra'"},
      // Serving takes each check's options from the accounts' files.
      {__LINE__, {"--serve=:9934", "-l", "alice"}, "option '--login' does not go with '--serve'"},
      {__LINE__, {"-t", "5", "--serve=:9934"}, "option '--timeout' does not go with '--serve'"},
      {__LINE__, {"-l", "alice", "--accounts=/srv"}, "option '--accounts' needs '--serve'"},
      {__LINE__, {"-l", "alice", "--max-checks=2"}, "option '--max-checks' needs '--serve'"},
      {__LINE__, {"--serve=:9934", "--max-checks=0"}, "option '--max-checks' needs a whole number from 1, not '0'"},
      // The first fault is the one named.
      {__LINE__, {"-l", "alice", "-t", "0", "--parallel=0"}, "option '--timeout' needs " + deadline + ", not '0'"},
  };
  // Only one message comes back for a command line, so the order of the checks matters. "-t 0
  // --bogus" names --bogus, because the form of the whole line is looked at before any value. With
  // two bad values, "-t 0 --parallel=0", the first one given is named.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // The options that come with an error are not looked at, so nothing is promised about them.
    EXPECT_EQ(Monitor::parse_command_line(row.arguments).error, row.error);
  }
}

// An account's OPTIONS= words: a check's own options alone.
TEST(Options, CheckOptionsOfAnAccountsFile) {
  // The words are split already, as for a command line, but no login is required: no words at all
  // is a valid case that leaves the defaults. Options for the account, the connection's trust or
  // the program itself are refused by name.
  const struct {
    int line;
    std::vector<std::string> words;
    std::function<void(Options&)> expect;  // what differs from the defaults
    std::string error;
  } rows[] = {
      {__LINE__, {}, [](Options&) {}, ""},
      {__LINE__, {"-t", "5:unknown", "--connect-timeout=2", "--parallel=4", "-w", "1", "-c", "3", "--empty=ok",
                  "--certificate-days=30,7"},
       [](Options& o) {
         o.timeout = std::chrono::seconds(5);
         o.thresholds.deadline = Status::kUnknown;
         o.connect_timeout = std::chrono::seconds(2);
         o.parallel = 4;
         // A lone number is the upper end of a range that starts at 0, so "-w 1" accepts 0 and 1,
         // and "-c 3" accepts 0 to 3.
         o.thresholds.warning = Monitor::Range{0, 1, false};
         o.thresholds.critical = Monitor::Range{0, 3, false};
         o.thresholds.empty = Status::kOk;
         o.certificate_days = {30, 7};
       },
       ""},
      {__LINE__, {"-t", "0"}, [](Options&) {},
       "option '--timeout' needs a number of seconds above 0, then maybe ':' and ok, warning, critical or unknown, "
       "not '0'"},
      {__LINE__, {"-l", "alice"}, [](Options&) {}, "option '--login' is not one of a check's own options"},
      {__LINE__, {"--ca-file=/etc/ca.pem"}, [](Options&) {}, "option '--ca-file' is not one of a check's own options"},
      {__LINE__, {"--serve=:1"}, [](Options&) {}, "option '--serve' is not one of a check's own options"},
      {__LINE__, {"--help"}, [](Options&) {}, "option '--help' is not one of a check's own options"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Monitor::ParsedCommandLine parsed = Monitor::parse_check_options(row.words);
    // Compared for every row, so a valid one must also give an empty message.
    EXPECT_EQ(parsed.error, row.error);
    // A refused row has no options worth comparing; its function is empty and only fills the
    // column.
    if (!row.error.empty()) continue;
    // Unlike the command line's rows, these start without a login, since none can be given here.
    Options expected;
    row.expect(expected);
    EXPECT_EQ(text(parsed.options), text(expected));
  }
}

}  // namespace
