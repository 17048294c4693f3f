// SPDX-License-Identifier: Apache-2.0
#include "signin/SignIn.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TrimLoginTest, AsciiWhiteSpaceGoesFromBothEndsOnly) {
  struct Row {
    int line;
    std::u16string given;
    std::u16string trimmed;
  };
  const Row rows[] = {
      {__LINE__, u"user", u"user"},
      {__LINE__, u" \t\n\v\f\ruser \t\n\v\f\r", u"user"},
      {__LINE__, u"first last", u"first last"},
      {__LINE__, u"  ", u""},
      {__LINE__, u"", u""},
      // Not white space of the C locale: kept.
      {__LINE__, u"\u00A0user\u3000", u"\u00A0user\u3000"},
      {__LINE__, std::u16string(u"\0user", 5), std::u16string(u"\0user", 5)},
      {__LINE__, u"\x1Fuser\x0E", u"\x1Fuser\x0E"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(SignIn::trim_login(row.given), row.trimmed);
  }
}

}  // namespace
