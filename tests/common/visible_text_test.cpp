// SPDX-License-Identifier: Apache-2.0
// Texts from outside the program: control characters, the backslash, the
// Unicode line separators and the bidirectional controls become visible
// escapes; everything else stays byte for byte.
#include "common/VisibleText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VisibleText, EscapesWhatCouldDriveOrMisleadAReaderAndKeepsEverythingElse) {
  const struct {
    int line;
    std::string bytes;
    std::string shown;
  } rows[] = {
      {__LINE__, "store1.quil.example", "store1.quil.example"},
      {__LINE__, "", ""},
      // A name that holds a written escape cannot pass for one with ESC.
      {__LINE__, "a\\x1Bb", "a\\x5Cx1Bb"},
      {__LINE__, "a\x1B" "b", "a\\x1Bb"},
      {__LINE__, "\\", "\\x5C"},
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
      // Unicode line ends, and the bidirectional controls that would make
      // "db.example\u202EkO" read as ending in "Ok".
      {__LINE__, "1 Ok\xE2\x80\xA8\tfake Ok\xE2\x80\xA9" "Check", "1 Ok\\u2028\\x09fake Ok\\u2029" "Check"},
      {__LINE__, "db.example\xE2\x80\xAEkO", "db.example\\u202EkO"},
      {__LINE__, "\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F", "\\u061C\\u200E\\u200F"},
      {__LINE__, "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "\\u202A\\u202B\\u202C\\u202D"},
      {__LINE__, "\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "\\u2066\\u2067\\u2068\\u2069"},
      // Their neighbours stay: U+200D, U+2027, U+202F, U+2065, U+206A, U+061B.
      {__LINE__, "\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B",
       "\xE2\x80\x8D\xE2\x80\xA7\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA\xD8\x9B"},
      // Their bytes outside valid UTF-8 (cut short) are no such characters.
      {__LINE__, "\xE2\x80", "\xE2\\x80"},
      // Bytes outside UTF-8 above the C1 range stay; an overlong ESC is not
      // UTF-8, its bytes count one by one.
      {__LINE__, "\xA0\xFF\xC3", "\xA0\xFF\xC3"},
      {__LINE__, "\xC0\x9B", "\xC0\\x9B"},
      {__LINE__, "\xC2", "\xC2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::string shown = "unset";
    shown = Common::visible_text(row.bytes);
    EXPECT_EQ(shown, row.shown);
  }
}

}  // namespace
