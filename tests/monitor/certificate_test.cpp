// SPDX-License-Identifier: Apache-2.0
#include "monitor/Certificate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "http/QuilApi.h"
#include "monitor/Report.h"

namespace {

using Monitor::CertificateDays;
using Monitor::CertificateExpiry;
using Monitor::Status;

// 2027-01-03T12:00:00Z.
constexpr std::int64_t kNow = 1798977600;
// The bounds below are whole multiples of this, so a row one second short of a multiple lies just
// under its bound.
constexpr std::int64_t kDay = 86400;

// Turns Unix seconds into the clock type the monitor functions take, so that an expiry and the
// present come from the same integers.
std::chrono::system_clock::time_point at(std::int64_t unix_time) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(unix_time));
}

// The upper bound is inclusive: 36525 is accepted and 36526 is not. The order of the two numbers
// is not checked, so "7,14" parses with the critical bound above the warning one. Blanks, signs,
// fractions, units and empty parts are all refused.
TEST(CertificateDays, WarnAndOptionalCritInWholeDays) {
  const struct {
    int line;
    std::string text;
    std::optional<std::int64_t> warning;
    std::optional<std::int64_t> critical;
    bool ok;
  } rows[] = {
      {__LINE__, "30", 30, std::nullopt, true},
      {__LINE__, "30,14", 30, 14, true},
      {__LINE__, "0,0", 0, 0, true},
      {__LINE__, "7,14", 7, 14, true},
      {__LINE__, "36525", 36525, std::nullopt, true},
      {__LINE__, "36526", {}, {}, false},
      {__LINE__, "", {}, {}, false},
      {__LINE__, ",14", {}, {}, false},
      {__LINE__, "30,", {}, {}, false},
      {__LINE__, "30,14,7", {}, {}, false},
      {__LINE__, "-1", {}, {}, false},
      {__LINE__, "1.5", {}, {}, false},
      {__LINE__, " 30", {}, {}, false},
      {__LINE__, "30d", {}, {}, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::optional<CertificateDays> days = Monitor::parse_certificate_days(row.text);
    // ASSERT and not EXPECT, because an accepted row goes on to dereference days. A mismatch here
    // ends the whole test, and the later rows do not run.
    ASSERT_EQ(days.has_value(), row.ok);
    if (!row.ok) continue;
    EXPECT_EQ(days->warning, row.warning);
    EXPECT_EQ(days->critical, row.critical);
  }
}

// A bound is met only by strictly less time than it names. With 30 days, 2592000 seconds left is
// still OK and 2591999 is WARNING. A bound that is not set can never be met, so one second left is
// OK when neither is given.
TEST(CertificateStatus, LessThanTheDaysGiven) {
  const CertificateDays both{30, 7};
  const CertificateDays warn_only{30, std::nullopt};
  const struct {
    int line;
    std::int64_t seconds_left;
    CertificateDays days;
    Status status;
  } rows[] = {
      {__LINE__, 100 * kDay, both, Status::kOk},
      {__LINE__, 30 * kDay, both, Status::kOk},
      {__LINE__, 30 * kDay - 1, both, Status::kWarning},
      {__LINE__, 7 * kDay, both, Status::kWarning},
      {__LINE__, 7 * kDay - 1, both, Status::kCritical},
      {__LINE__, 1, both, Status::kCritical},
      {__LINE__, 1, warn_only, Status::kWarning},
      {__LINE__, 1, CertificateDays{}, Status::kOk},
      // A critical bound above the warning one still gives CRITICAL.
      {__LINE__, 10 * kDay, CertificateDays{7, 14}, Status::kCritical},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // The last field, the whole days left, is 0 in every row although the statuses differ. The
    // status must therefore come from the expiry time and the present, to the second.
    const CertificateExpiry expiry{"s", "i", kNow + row.seconds_left, 0};
    EXPECT_EQ(Monitor::certificate_status(expiry, row.days, at(kNow)), row.status);
  }
  // With no certificate to judge, even set bounds give OK.
  EXPECT_EQ(Monitor::certificate_status(std::nullopt, both, at(kNow)), Status::kOk);
}

// A certificate without a readable expiry is passed over and does not spoil the rest. Of the two
// dated ones the intermediate ends first, with 9 days and an hour left, which is cut down to 9.
TEST(CertificateExpiry, EarliestOfTheChainInWholeDaysLeft) {
  Http::TransferDetails signin;
  signin.chain = {{"CN = leaf", "CN = inter", kNow + 100 * kDay},
                  {"CN = unreadable", "CN = root", std::nullopt},
                  {"CN = inter", "CN = root", kNow + 9 * kDay + 3600}};
  const std::optional<CertificateExpiry> expiry = Monitor::certificate_expiry(signin, at(kNow));
  ASSERT_TRUE(expiry);
  // The extra parentheses keep the commas inside the braces and template arguments from splitting
  // the macro's arguments.
  EXPECT_EQ((std::pair{expiry->subject, expiry->issuer}), (std::pair<std::string, std::string>{"CN = inter", "CN = root"}));
  EXPECT_EQ(expiry->days_left, 9);
  // Taking away the first and the last entry leaves only the one without a date, so there is no
  // expiry to give, just as for an empty chain.
  signin.chain.erase(signin.chain.begin());
  signin.chain.pop_back();
  EXPECT_FALSE(Monitor::certificate_expiry(signin, at(kNow)));
  EXPECT_FALSE(Monitor::certificate_expiry(Http::TransferDetails{}, at(kNow)));
}

// The wording changes at 1 (singular) and at 0, where no number is given. The date is the UTC day
// of the expiry itself: an hour after noon on 3 January is still 3 January.
TEST(CertificateSummary, DaysLeftAndTheDate) {
  const struct {
    int line;
    std::int64_t days_left;
    std::int64_t not_after;
    std::string summary;
  } rows[] = {
      {__LINE__, 9, kNow + 9 * kDay, "certificate expires in 9 days (2027-01-12)"},
      {__LINE__, 1, kNow + kDay, "certificate expires in 1 day (2027-01-04)"},
      {__LINE__, 0, kNow + 3600, "certificate expires in less than a day (2027-01-03)"},
      {__LINE__, 365, kNow + 365 * kDay, "certificate expires in 365 days (2028-01-03)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Monitor::certificate_summary({"s", "i", row.not_after, row.days_left}), row.summary);
  }
  // 3661 seconds is one hour, one minute and one second, so noon becomes 13:01:01.
  EXPECT_EQ(Monitor::utc_time_text(kNow + 3661), "2027-01-03T13:01:01Z");
  EXPECT_EQ(Monitor::utc_time_text(0), "1970-01-01T00:00:00Z");
  // A time before the epoch must round down to the earlier day, not towards zero.
  EXPECT_EQ(Monitor::utc_time_text(-1), "1969-12-31T23:59:59Z");
}

TEST(ReportStatus, WorstOfTheHostsAndTheCertificateUnlessTheRunEndedInAnError) {
  Monitor::HostReport up;
  up.probe.outcome = "ok";
  up.probe.addresses.push_back({"192.0.2.1", "ok", std::nullopt});
  Monitor::HostReport down;
  down.probe.outcome = "failed";
  down.probe.addresses.push_back({"192.0.2.2", "refused", std::nullopt});
  const Common::Error refused(0, Quil::kCredentialsError, u"refused");
  const struct {
    int line;
    std::vector<Monitor::HostReport> hosts;
    // The status that an account with no hosts is to give; it has no effect in the rows that have
    // hosts.
    Status empty;
    std::int64_t days_left;
    Common::Error error;
    Status status;
  } rows[] = {
      {__LINE__, {up}, Status::kWarning, 100, {}, Status::kOk},
      {__LINE__, {up}, Status::kWarning, 20, {}, Status::kWarning},
      {__LINE__, {up}, Status::kWarning, 5, {}, Status::kCritical},
      {__LINE__, {down}, Status::kWarning, 20, {}, Status::kCritical},
      // An empty account's own status joins too.
      {__LINE__, {}, Status::kOk, 20, {}, Status::kWarning},
      {__LINE__, {}, Status::kCritical, 20, {}, Status::kCritical},
      {__LINE__, {}, Status::kOk, 5, {}, Status::kCritical},
      // The sign-in was refused: the error's status alone, whatever the
      // certificate seen on the way.
      {__LINE__, {}, Status::kOk, 100, refused, Status::kCritical},
      {__LINE__, {}, Status::kOk, 5, refused, Status::kCritical},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Monitor::Report report;
    // status() takes no time of its own, so this fixed start is what the days left are counted
    // from.
    report.started = at(kNow);
    report.hosts = row.hosts;
    report.thresholds.empty = row.empty;
    report.certificate_days = {30, 7};
    // The extra minute keeps each row clear of an exact day boundary.
    report.signin.chain = {{"CN = leaf", "CN = ca", kNow + row.days_left * kDay + 60}};
    report.error = row.error;
    EXPECT_EQ(report.status(), row.status);
  }
}

}  // namespace
