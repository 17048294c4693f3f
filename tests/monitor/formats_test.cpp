// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "monitor/Formats.h"
#include "monitor/Report.h"

namespace {

using Address = Network::AddressOutcome;
using Host = Network::HostOutcome;

// Gathers what a writer puts out, in however many pieces, so that a test can compare it as one
// string.
class StringSink : public Monitor::Sink {
 public:
  void write(std::string_view text) override { text_ += text; }
  // The reference is good only as long as the sink lives; nagios() and json() return a copy for
  // that reason.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Builds an error from records listed outermost first, the order in which the outputs show them.
// An empty list gives a default error.
Common::Error chain(const std::vector<std::pair<std::uint32_t, const char*>>& records) {
  Common::Error error;
  // The walk goes from the innermost record outwards, because a reason must be complete before it
  // is set. For A, B, C it makes C, then B over C, then A over B, and returns A.
  for (auto record = records.rbegin(); record != records.rend(); ++record) {
    // A null text picks the constructor without one, for a record that has only a code.
    Common::Error outer = record->second ? Common::Error(0, record->first, record->second)
                                         : Common::Error(0, record->first);
    // The innermost record gets the default error as its reason. The expected outputs show no
    // record for it, so it ends the chain.
    outer.set_reason(error);
    error = outer;
  }
  return error;
}

// Every host gets port 7000 and no listed name, which is why the JSON below has an empty "name".
Monitor::HostReport host(const char* name, Host outcome, std::vector<Network::AddressProbe> addresses) {
  Monitor::HostReport report;
  report.listed.host = name;
  report.listed.port = 7000;
  report.probe = {outcome, std::move(addresses)};
  return report;
}

std::string nagios(const Monitor::Report& report, bool verbose = false) {
  StringSink out;
  Monitor::nagios_output(report, verbose, out);
  return out.text();
}

std::string json(const Monitor::Report& report) {
  StringSink out;
  Monitor::json_output(report, out);
  return out.text();
}

// The first line takes its code from the outermost record but its text from the innermost one that
// has any. In the first row 0x2270014 has none, so the text is that of 0x226003c, while its low
// bits, 0x14 or 20, give unknown-issuer. The lines after it list the records beneath the
// outermost, so a single record has none.
TEST(NagiosOutput, AnErrorGivesItsClassCodeAndInnermostTextThenEachReasonOnce) {
  const struct {
    int line;
    Common::Error error;
    std::string output;
  } rows[] = {
      {__LINE__, chain({{0x2470001, "HTTP transfer error"}, {0x226003c, "SSL certificate problem"}, {0x2270014, nullptr}}),
       "TARVIX CRITICAL - tls error 0x2470001 (unknown-issuer): SSL certificate problem | time=0.000s;;;0\n"
       "reason 0x226003c: SSL certificate problem\n"
       "reason 0x2270014\n"},
      {__LINE__, chain({{0x624e20, "Internal error"}, {0x624e20, "Missing resource string: certificate_1_name"}}),
       "TARVIX UNKNOWN - resources error 0x624e20: Missing resource string: certificate_1_name | time=0.000s;;;0\n"
       "reason 0x624e20: Missing resource string: certificate_1_name\n"},
      {__LINE__, chain({{0x640002, "Sign-in refused"}}),
       "TARVIX CRITICAL - signin-refused error 0x640002: Sign-in refused | time=0.000s;;;0\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Monitor::Report report;
    report.error = row.error;
    EXPECT_EQ(nagios(report), row.output);
  }
}

TEST(NagiosOutput, FailedHostsAndAddressesAreListedWithTheirOutcomes) {
  Monitor::Report report;
  // Six addresses in four hosts: two failed, two were not tried and two are fine. The host that
  // was up and the good address of db.example must not be listed.
  report.hosts = {
      host("up.example", Host::kOk, {{"192.0.2.1", Address::kOk, 0, 0.001}}),
      host("db.example", Host::kFailed,
           {{"192.0.2.2", Address::kRefused, ECONNREFUSED, 0.002},
            {"192.0.2.3", Address::kSystemError, EACCES, 0.0},
            {"192.0.2.4", Address::kOk, 0, 0.003},
            {"192.0.2.5", Address::kNotTried, 0, std::nullopt}}),
      host("gone.example", Host::kUnresolved, {}),
      host("late.example", Host::kNotTried, {{"192.0.2.6", Address::kNotTried, 0, std::nullopt}}),
  };
  // A host that was not tried does not count as failed, so db.example and gone.example make the 2.
  // In the performance data the empty field is the unset warning range, followed by the critical
  // range 0, the minimum and the maximum. A system error is shown by its errno name, and an
  // address without a connect time has none printed.
  EXPECT_EQ(nagios(report),
            "TARVIX CRITICAL - 2 of 4 hosts FAILED, 2 addresses not tried | hosts=4;;;0 hosts_failed=2;;0;0;4 "
            "addresses_failed=2;;;0;6 time=0.000s;;;0\n"
            "db.example 7000 FAILED: 2 of 4 addresses FAILED\n"
            "\t192.0.2.2 refused 0.002s\n"
            "\t192.0.2.3 EACCES 0.000s\n"
            "\t192.0.2.5 not-tried\n"
            "gone.example 7000 FAILED: unresolved\n"
            "late.example 7000 not tried\n"
            "\t192.0.2.6 not-tried\n");
}

// The result follows the hosts themselves and not the status, so a reader of the JSON sees a
// failure that the thresholds tolerate. Hosts that were not tried leave it at ok.
TEST(JsonOutput, ResultIsFailedWheneverAHostFailedAndErrorForAnError) {
  const Monitor::HostReport up = host("up.example", Host::kOk, {{"192.0.2.1", Address::kOk, 0, 0.001}});
  const Monitor::HostReport down = host("db.example", Host::kFailed, {{"192.0.2.2", Address::kTimeout, 0, 1.5}});
  const Monitor::HostReport unresolved = host("gone.example", Host::kUnresolved, {});
  const Monitor::HostReport not_tried =
      host("late.example", Host::kNotTried, {{"192.0.2.6", Address::kNotTried, 0, std::nullopt}});
  const struct {
    int line;
    std::vector<Monitor::HostReport> hosts;
    // The range of failed hosts that is still acceptable: {0, 5, false} lets one failed host pass,
    // {0, 0, false} lets none.
    Monitor::Range critical;
    Common::Error error;
    const char* result;
  } rows[] = {
      {__LINE__, {up}, {0, 0, false}, {}, "\"result\": \"ok\""},
      {__LINE__, {}, {0, 0, false}, {}, "\"result\": \"ok\""},
      {__LINE__, {up, down}, {0, 0, false}, {}, "\"result\": \"failed\""},
      // No address failed, the host did.
      {__LINE__, {up, unresolved}, {0, 0, false}, {}, "\"result\": \"failed\""},
      // Thresholds that let the status be OK do not hide the failed host.
      {__LINE__, {up, down}, {0, 5, false}, {}, "\"result\": \"failed\""},
      {__LINE__, {up, not_tried}, {0, 0, false}, {}, "\"result\": \"ok\""},
      {__LINE__, {}, {0, 0, false}, chain({{0x640004, "not a host list"}}), "\"result\": \"error\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Monitor::Report report;
    report.hosts = row.hosts;
    report.thresholds.critical = row.critical;
    report.error = row.error;
    // Only the result's own fragment is looked for, so changes elsewhere in the document do not
    // break this test.
    EXPECT_NE(json(report).find(row.result), std::string::npos) << json(report);
  }
}

TEST(JsonOutput, TheErrorCarriesItsWordsAndEveryRecordOfTheChain) {
  Monitor::Report report;
  // Unlike the Nagios line, "text" is that of the outermost record, and "reasons" starts with that
  // record too. The last low bits, 0x0a or 10, give certificate-expired, and the missing text
  // becomes an empty string.
  report.error = chain({{0x2470001, "HTTP transfer error"}, {0x226003c, "SSL certificate problem"}, {0x227000a, nullptr}});
  const std::string output = json(report);
  EXPECT_NE(output.find("\"error\": {\"code\": \"0x2470001\", \"class\": \"tls\", \"reason\": \"certificate-expired\", "
                        "\"text\": \"HTTP transfer error\", \"reasons\": [{\"code\": \"0x2470001\", \"text\": \"HTTP "
                        "transfer error\"}, {\"code\": \"0x226003c\", \"text\": \"SSL certificate problem\"}, "
                        "{\"code\": \"0x227000a\", \"text\": \"\"}]}"),
            std::string::npos)
      << output;
}

// An outcome with a word of its own keeps it even when an errno is present, as "unreachable" does;
// only a system error is given by its errno name. A connect time of zero is 0, and one never
// measured is null.
TEST(JsonOutput, HostsAndAddressesCarryTheirOutcomeWords) {
  Monitor::Report report;
  report.hosts = {host("db.example", Host::kFailed,
                       {{"192.0.2.2", Address::kUnreachable, EHOSTUNREACH, 0.25},
                        {"192.0.2.3", Address::kSystemError, EADDRNOTAVAIL, 0.0},
                        {"192.0.2.4", Address::kNotTried, 0, std::nullopt}}),
                  host("bad.example", Host::kInvalidPort, {})};
  const std::string output = json(report);
  for (const char* expected :
       {"{\"host\": \"db.example\", \"port\": 7000, \"name\": \"\", \"ok\": false, \"outcome\": \"failed\", "
        "\"addresses\": [{\"address\": \"192.0.2.2\", \"ok\": false, \"outcome\": \"unreachable\", "
        "\"connect_seconds\": 0.25}, {\"address\": \"192.0.2.3\", \"ok\": false, \"outcome\": \"EADDRNOTAVAIL\", "
        "\"connect_seconds\": 0}, {\"address\": \"192.0.2.4\", \"ok\": false, \"outcome\": \"not-tried\", "
        "\"connect_seconds\": null}]}",
        "{\"host\": \"bad.example\", \"port\": 7000, \"name\": \"\", \"ok\": false, \"outcome\": \"invalid-port\", "
        "\"addresses\": []}"}) {
    // The fragments have no line of their own, so the text itself identifies the one that failed.
    SCOPED_TRACE(expected);
    EXPECT_NE(output.find(expected), std::string::npos) << output;
  }
}

// The digits are not padded: 0xFFF2 gives four of them and 0x2470001 seven.
TEST(ErrorCodeText, IsLowerCaseHexadecimal) {
  EXPECT_EQ(Monitor::error_code_text(0x624E20), "0x624e20");
  EXPECT_EQ(Monitor::error_code_text(0xFFF2), "0xfff2");
  EXPECT_EQ(Monitor::error_code_text(0x2470001), "0x2470001");
}

}  // namespace
