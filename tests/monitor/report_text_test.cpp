// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "monitor/Formats.h"
#include "monitor/Report.h"

namespace {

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
