// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "common/SiteTag.h"
#include "http/QuilApi.h"
#include "messages/Messages.h"
#include "tests/http/HttpTestSupport.h"

namespace {

using HttpTest::narrow;

// Runs QuilApi::CheckStatus over HTTP statuses and compares the error it raises, caught by
// raised_error, with the expected code, site tag and text. Statuses up to 399 must raise nothing,
// which includes 0 and redirects; from 400 on, a status gives either its own catalog text or a
// general sentence that holds the number.
TEST(CheckStatus, ErrorStatusesRaiseWithTheCallersSiteTag) {
  const std::uint64_t site = Common::site_tag(0x4700F001, 7);
  const struct {
    int line;
    std::int32_t status;
    std::uint32_t code;
    const char16_t* catalog_text;
    std::string text;
  } rows[] = {
      {__LINE__, 0, 0, nullptr, ""},
      {__LINE__, 200, 0, nullptr, ""},
      {__LINE__, 302, 0, nullptr, ""},
      {__LINE__, 399, 0, nullptr, ""},
      {__LINE__, 401, Quil::kCredentialsError, TextFormat::Msg::kCredentialsIncorrect.text(), ""},
      {__LINE__, 406, Quil::kServiceStatusError, TextFormat::Msg::kBackupAccountCredentials.text(), ""},
      {__LINE__, 503, Quil::kServiceStatusError, TextFormat::Msg::kServiceUnavailable.text(), ""},
      {__LINE__, 400, Quil::kServiceStatusError, nullptr,
       "An unexpected error has occurred. HTTP response code: 400."},
      {__LINE__, 404, Quil::kServiceStatusError, nullptr,
       "An unexpected error has occurred. HTTP response code: 404."},
      {__LINE__, 502, Quil::kServiceStatusError, nullptr,
       "An unexpected error has occurred. HTTP response code: 502."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Common::Error error =
        HttpTest::raised_error([&] { Quil::QuilApi::CheckStatus(row.status, site); });
    EXPECT_EQ(error.code(), row.code);
    // No error was raised, so the empty error has no site tag or text to compare.
    if (row.code == 0) continue;
    EXPECT_EQ(error.site_tag(), site);
    // Rows with a catalog text compare it as UTF-16; the others compare the composed sentence
    // after narrowing, for example 404 ending in "code: 404.".
    if (row.catalog_text) {
      EXPECT_EQ(error.text(), row.catalog_text);
    } else {
      EXPECT_EQ(narrow(error.text()), row.text);
    }
  }
}

}  // namespace
