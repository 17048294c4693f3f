// SPDX-License-Identifier: Apache-2.0
// Host texts from the service: control characters become visible escapes,
// everything else stays byte for byte.
#include "app/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, ControlCharactersAreEscapedAndEverythingElseIsKept) {
  const struct {
    int line;
    std::string bytes;
    std::string shown;
  } rows[] = {
      {__LINE__, "store1.quil.example", "store1.quil.example"},
      {__LINE__, "", ""},
      {__LINE__, "a\\x1Bb", "a\\x1Bb"},
      // Title and screen clearing, and a forged result line.
      {__LINE__, "\x1B]0;PWNED\a\x1B[2J", "\\x1B]0;PWNED\\x07\\x1B[2J"},
      {__LINE__, "bad\r\nCheck for 10.0.0.1 443 Ok\n\t10.0.0.1",
       "bad\\x0D\\x0ACheck for 10.0.0.1 443 Ok\\x0A\\x0910.0.0.1"},
      {__LINE__, std::string("a\0b", 3), "a\\x00b"},
      {__LINE__, "\x1F \x7F ~", "\\x1F \\x7F ~"},
      // C1 controls: UTF-8 encoded, and as raw bytes outside UTF-8.
      {__LINE__, "\xC2\x80\xC2\x9B\xC2\x9F", "\\xC2\\x80\\xC2\\x9B\\xC2\\x9F"},
      {__LINE__, "\x9B" "2J\x85", "\\x9B2J\\x85"},
      // The first characters after the C1 range, and UTF-8 names whose
      // continuation bytes lie in 0x80-0x9F.
      {__LINE__, "\xC2\xA0\xC3\xA9", "\xC2\xA0\xC3\xA9"},
      {__LINE__, "b\xC3\xBC" "cher.\xC4\x80.example", "b\xC3\xBC" "cher.\xC4\x80.example"},
      {__LINE__, "\xE2\x80\x8B\xF0\x9F\x98\x80", "\xE2\x80\x8B\xF0\x9F\x98\x80"},
      // Bytes outside UTF-8 above the C1 range stay; an overlong ESC is not
      // UTF-8, its bytes count one by one.
      {__LINE__, "\xA0\xFF\xC3", "\xA0\xFF\xC3"},
      {__LINE__, "\xC0\x9B", "\xC0\\x9B"},
      {__LINE__, "\xC2", "\xC2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::string shown = "unset";
    shown = App::visible_text(row.bytes);
    EXPECT_EQ(shown, row.shown);
  }
}

}  // namespace
