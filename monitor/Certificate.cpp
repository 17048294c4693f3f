// SPDX-License-Identifier: Apache-2.0
#include "monitor/Certificate.h"

#include <charconv>
#include <cstdio>

#include "monitor/Report.h"

namespace Monitor {

namespace {

// Parses the day thresholds, picks the certificate that runs out first, and turns its expiry into
// a Status and printable text. certificate_expiry produces the record that certificate_status and
// certificate_summary read. The status compares seconds, whereas the summary uses whole days
// already rounded down, so callers should pass the same now to both functions that take it.
constexpr std::int64_t kDaySeconds = 86400;
// A century of days: more is a typing error, and the seconds stay in range.
constexpr std::int64_t kMostDays = 36525;

std::optional<std::int64_t> days(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts a minus sign, hence the test for negatives; the end test refuses trailing
  // text such as "14d".
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0 || value > kMostDays)
    return std::nullopt;
  return value;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

// Whole days, rounded down also before the epoch.
std::int64_t floor_days(std::int64_t seconds) {
  // Division truncates toward zero, so negatives are rounded by hand: -1 second gives -(86400 /
  // 86400) = -1 day, not 0.
  return seconds >= 0 ? seconds / kDaySeconds : -((-seconds + kDaySeconds - 1) / kDaySeconds);
}

}  // namespace

std::optional<CertificateDays> parse_certificate_days(const std::string& text) {
  const std::size_t comma = text.find(',');
  CertificateDays parsed;
  // Without a comma the count is npos and substr takes the whole text.
  parsed.warning = days(std::string_view(text).substr(0, comma));
  if (!parsed.warning) return std::nullopt;
  if (comma == std::string::npos) return parsed;
  // "14," fails here on an empty part, and "14,7,3" because "7,3" is not one number.
  parsed.critical = days(std::string_view(text).substr(comma + 1));
  if (!parsed.critical) return std::nullopt;
  return parsed;
}

std::optional<CertificateExpiry> certificate_expiry(const Http::TransferDetails& signin,
                                                    std::chrono::system_clock::time_point now) {
  const Http::PresentedCertificate* earliest = Http::EarliestExpiry(signin.chain);
  if (earliest == nullptr) return std::nullopt;
  // EarliestExpiry only returns a certificate that has a notAfter, so the value is present.
  const std::int64_t not_after = *earliest->notAfter;
  return CertificateExpiry{earliest->subject, earliest->issuer, not_after,
                           floor_days(not_after - unix_seconds(now))};
}

Status certificate_status(const std::optional<CertificateExpiry>& expiry, const CertificateDays& days,
                          std::chrono::system_clock::time_point now) {
  if (!expiry) return Status::kOk;
  const std::int64_t left = expiry->not_after - unix_seconds(now);
  // Critical is tested first so that it wins when both thresholds are reached. With 14 days,
  // 1209599 seconds left is under the limit and 1209600 is not.
  if (days.critical && left < *days.critical * kDaySeconds) return Status::kCritical;
  if (days.warning && left < *days.warning * kDaySeconds) return Status::kWarning;
  return Status::kOk;
}

std::string certificate_summary(const CertificateExpiry& expiry) {
  const std::string date = utc_time_text(expiry.not_after).substr(0, 10);
  if (expiry.days_left <= 0) return "certificate expires in less than a day (" + date + ")";
  const std::string count = std::to_string(expiry.days_left);
  return "certificate expires in " + count + (expiry.days_left == 1 ? " day (" : " days (") + date + ")";
}

std::string utc_time_text(std::int64_t unix_time) {
  using namespace std::chrono;
  const sys_seconds time{seconds{unix_time}};
  // Floor keeps the time of day non-negative before 1970: -1 becomes 1969-12-31T23:59:59Z.
  const auto day = floor<std::chrono::days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{time - day};
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

}  // namespace Monitor
