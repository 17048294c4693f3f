// SPDX-License-Identifier: Apache-2.0
#include "http/ServiceUrl.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NormalizeServiceUrl, TrimsDropsOneTrailingSeparatorAndAddsHttps) {
  const struct {
    int line;
    std::string input;
    std::string url;
  } rows[] = {
      {__LINE__, "api.example", "https://api.example"},
      {__LINE__, "api.example/", "https://api.example"},
      {__LINE__, "api.example\\", "https://api.example"},
      {__LINE__, "api.example//", "https://api.example/"},
      {__LINE__, " \t\n\v\f\rapi.example/ \r\n", "https://api.example"},
      {__LINE__, "http://plain.example/", "http://plain.example"},
      {__LINE__, "ftp://files.example", "ftp://files.example"},
      {__LINE__, "https://api.example:8443/rest", "https://api.example:8443/rest"},
      {__LINE__, "", "https://"},
      {__LINE__, "   ", "https://"},
      {__LINE__, "/", "https://"},
      // Bytes from 0x80 up are never white space.
      {__LINE__, "\xa0host\x85", "https://\xa0host\x85"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Quil::NormalizeServiceUrl(row.input), row.url);
  }
}

}  // namespace
