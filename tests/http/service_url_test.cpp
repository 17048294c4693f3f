// SPDX-License-Identifier: Apache-2.0
#include "http/ServiceUrl.h"

#include <gtest/gtest.h>

#include <optional>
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

TEST(ServiceUrlPort, IsThePortTheUrlNamesAfterItsHost) {
  const struct {
    int line;
    std::string url;
    std::optional<std::int32_t> port;
  } rows[] = {
      {__LINE__, "https://api.example:8443", 8443},
      {__LINE__, "https://api.example:8443/rest", 8443},
      {__LINE__, "https://[::1]:9443", 9443},
      {__LINE__, "https://user:secret@api.example:444/", 444},
      // A port written by default is still the URL's own.
      {__LINE__, "https://api.example:443", 443},
      {__LINE__, "https://api.example", std::nullopt},
      {__LINE__, "https://[::1]/", std::nullopt},
      {__LINE__, "https://user:secret@api.example/", std::nullopt},
      {__LINE__, "https://api.example:99999", std::nullopt},
      {__LINE__, "https://api.example:port", std::nullopt},
      {__LINE__, "https://", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Quil::ServiceUrlPort(row.url), row.port);
  }
}

}  // namespace
