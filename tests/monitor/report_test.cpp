// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/Formats.h"
#include "monitor/Report.h"

namespace {

using Monitor::Status;

// A host whose addresses ended in these outcomes; the host's own outcome
// as the probe gives it.
Monitor::HostReport host(const std::string& outcome, const std::vector<std::string>& addresses) {
  Monitor::HostReport report;
  report.probe.outcome = outcome;
  for (const std::string& address : addresses) report.probe.addresses.push_back({"192.0.2.1", address, std::nullopt});
  return report;
}

TEST(Report, AddressesNotTriedCountNeitherWayAndMakeTheStatusNoBetterThanTheDeadlines) {
  const Monitor::HostReport ok = host("ok", {"ok"});
  const Monitor::HostReport failed = host("failed", {"refused", "ok"});
  const Monitor::HostReport partly_tried = host("failed", {"timeout", "not-tried"});
  const Monitor::HostReport not_tried = host("not-tried", {"not-tried", "not-tried"});
  const Monitor::HostReport invalid_port = host("invalid-port", {});
  const struct {
    int line;
    std::vector<Monitor::HostReport> hosts;
    Status deadline;
    std::size_t hosts_failed, addresses_failed, addresses_not_tried;
    Status status;
  } rows[] = {
      {__LINE__, {ok, ok}, Status::kCritical, 0, 0, 0, Status::kOk},
      {__LINE__, {ok, failed}, Status::kCritical, 1, 1, 0, Status::kCritical},
      {__LINE__, {ok, not_tried}, Status::kCritical, 0, 0, 2, Status::kCritical},
      {__LINE__, {ok, not_tried}, Status::kUnknown, 0, 0, 2, Status::kUnknown},
      {__LINE__, {ok, not_tried}, Status::kOk, 0, 0, 2, Status::kOk},
      // A failed host stays CRITICAL whatever -t's state.
      {__LINE__, {failed, not_tried}, Status::kOk, 1, 1, 2, Status::kCritical},
      {__LINE__, {failed, not_tried}, Status::kUnknown, 1, 1, 2, Status::kCritical},
      {__LINE__, {ok, partly_tried}, Status::kWarning, 1, 1, 1, Status::kCritical},
      {__LINE__, {ok, invalid_port}, Status::kOk, 1, 0, 0, Status::kCritical},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Monitor::Report report;
    report.hosts = row.hosts;
    report.thresholds.deadline = row.deadline;
    EXPECT_EQ(report.hosts_failed(), row.hosts_failed);
    EXPECT_EQ(report.addresses_failed(), row.addresses_failed);
    EXPECT_EQ(report.addresses_not_tried(), row.addresses_not_tried);
    EXPECT_EQ(report.status(), row.status);
  }
}

TEST(Report, WorseOrdersCriticalWarningUnknownOk) {
  const Status order[] = {Status::kOk, Status::kUnknown, Status::kWarning, Status::kCritical};
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(Monitor::worse(order[i], order[j]), order[std::max(i, j)]) << i << j;
}

TEST(ServiceHost, IsTheAuthorityWithoutUserInformation) {
  const struct {
    int line;
    std::string url;
    std::string host;
  } rows[] = {
      {__LINE__, "https://api.example", "api.example"},
      {__LINE__, "https://api.example:8443/rest?x#y", "api.example:8443"},
      {__LINE__, "https://user:secret@api.example/", "api.example"},
      {__LINE__, "https://[::1]:8443", "[::1]:8443"},
      {__LINE__, "https://", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Monitor::service_host(row.url), row.host);
  }
}

TEST(CutText, CutsBeforeACharacterThatDoesNotFit) {
  const struct {
    int line;
    std::string text;
    std::size_t max;
    std::string cut;
  } rows[] = {
      {__LINE__, "abcdef", 6, "abcdef"},
      {__LINE__, "abcdefg", 6, "abcdef..."},
      // The euro sign takes three bytes: none of them is kept alone.
      {__LINE__, "ab\xE2\x82\xAC", 4, "ab..."},
      {__LINE__, "ab\xE2\x82\xAC", 5, "ab\xE2\x82\xAC"},
      // A byte outside UTF-8 is U+FFFD (three bytes) before the cut.
      {__LINE__, "a\xFF", 3, "a..."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Monitor::cut_text(row.text, row.max), row.cut);
  }
}

}  // namespace
