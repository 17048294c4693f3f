// SPDX-License-Identifier: Apache-2.0
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ValidUtf8, EachByteThatStartsNoSequenceBecomesOneReplacement) {
  const std::string replacement = "\xEF\xBF\xBD";
  const struct {
    int line;
    std::string bytes;
    std::string valid;
  } rows[] = {
      {__LINE__, "", ""},
      {__LINE__, "plain\x01\x7F", "plain\x01\x7F"},
      {__LINE__, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {__LINE__, "a\xFFz", "a" + replacement + "z"},
      // Overlong, surrogate and beyond U+10FFFF: one replacement per byte.
      {__LINE__, "\xC0\xAF", replacement + replacement},
      {__LINE__, "\xED\xA0\x80", replacement + replacement + replacement},
      {__LINE__, "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      // A sequence cut short, at the end and before an ASCII byte.
      {__LINE__, "x\xE2\x82", "x" + replacement + replacement},
      {__LINE__, "\xE2\x82x", replacement + replacement + "x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Common::valid_utf8(row.bytes), row.valid);
  }
}

}  // namespace
