// SPDX-License-Identifier: Apache-2.0
#include "http/CertificateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

TEST(ParseCertificateTime, ReadsBothFormsOfLibcurlAndRefusesEverythingElse) {
  // 2027-02-02T15:22:49Z.
  constexpr std::int64_t kFeb2 = 1801581769;
  const struct {
    int line;
    std::string text;
    std::optional<std::int64_t> time;
  } rows[] = {
      {__LINE__, "Feb  2 15:22:49 2027 GMT", kFeb2},
      {__LINE__, "Feb 2 15:22:49 2027 GMT", kFeb2},
      {__LINE__, "Feb  2 15:22:49.25 2027 GMT", kFeb2},
      {__LINE__, "2027-02-02 15:22:49 GMT", kFeb2},
      {__LINE__, "Jan  1 00:00:00 1970 GMT", 0},
      {__LINE__, "Dec 31 23:59:59 9999 GMT", 253402300799},
      {__LINE__, "Feb 29 12:00:00 2028 GMT", 1835438400},
      // A leap second counts as the last of its minute.
      {__LINE__, "Dec 31 23:59:60 2016 GMT", 1483228799},
      {__LINE__, "Jan  1 00:00:00 1950 GMT", -631152000},
      // No such date or time.
      {__LINE__, "Feb 29 12:00:00 2027 GMT", std::nullopt},
      {__LINE__, "Feb 30 12:00:00 2028 GMT", std::nullopt},
      {__LINE__, "2027-13-01 00:00:00 GMT", std::nullopt},
      {__LINE__, "Feb  2 24:00:00 2027 GMT", std::nullopt},
      {__LINE__, "Feb  2 15:60:00 2027 GMT", std::nullopt},
      // Another zone, form or something after it.
      {__LINE__, "Feb  2 15:22:49 2027 CET", std::nullopt},
      {__LINE__, "Feb  2 15:22:49 2027", std::nullopt},
      {__LINE__, "Feb  2 15:22:49 2027 GMT ", std::nullopt},
      {__LINE__, "Fev  2 15:22:49 2027 GMT", std::nullopt},
      {__LINE__, "feb  2 15:22:49 2027 GMT", std::nullopt},
      {__LINE__, "Feb  2 15:22 2027 GMT", std::nullopt},
      {__LINE__, "Feb  2 15:22:49. 2027 GMT", std::nullopt},
      {__LINE__, "270202152249Z", std::nullopt},
      {__LINE__, "2027-02-02T15:22:49Z", std::nullopt},
      {__LINE__, "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Http::ParseCertificateTime(row.text), row.time);
  }
}

}  // namespace
