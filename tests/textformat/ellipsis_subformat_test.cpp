// SPDX-License-Identifier: Apache-2.0
// Shortening texts at word boundaries and paths in their middle.
#include <gtest/gtest.h>

#include <string>

#include "textformat/MessageFormat.h"

namespace {

using TextFormat::MessageArgument;

// Formats one text with an ellipsis or path_ellipsis pattern and compares the whole output. The
// first shortens a text at its end, the second replaces directories in the middle of a path, and
// for both the three dots count towards the width. A negative ellipsis width also pads with
// spaces. A width that cannot be read leaves the text as it is.
struct ShortenCase {
  int line;
  std::u16string pattern;
  std::u16string text;
  std::u16string expected;
};

void expect_all(std::initializer_list<ShortenCase> cases) {
  for (const ShortenCase& row : cases) {
    SCOPED_TRACE(row.line);
    const MessageArgument argument(row.text);
    EXPECT_EQ(TextFormat::format_message(row.pattern, &argument, 1), row.expected);
  }
}

TEST(EllipsisSubformat, CutsAtTheLastWordBoundaryThatFits) {
  // "Hello wonderful" is 15 long and needs 18 with the dots. At 16 the cut therefore moves back to
  // the start of that word, which gives 6 + 3 = 9 characters.
  expect_all({
      {__LINE__, u"{0,ellipsis,10}", u"Hello wonderful world", u"Hello ..."},
      {__LINE__, u"{0,ellipsis, 10 }", u"Hello wonderful world", u"Hello ..."},
      {__LINE__, u"{0,ellipsis,16}", u"Hello wonderful world", u"Hello ..."},
      {__LINE__, u"{0,ellipsis,18}", u"Hello wonderful world", u"Hello wonderful..."},
      // A first word longer than the width is kept whole.
      {__LINE__, u"{0,ellipsis,8}", u"Extraordinary things", u"Extraordinary..."},
  });
}

TEST(EllipsisSubformat, LeavesShortTextsAndUnreadableWidthsAlone) {
  // The first text is exactly as long as its width. Width 4 leaves a longer text whole, and
  // 2147483648 is one more than a signed 32-bit number can hold.
  expect_all({
      {__LINE__, u"{0,ellipsis,10}", u"0123456789", u"0123456789"},
      {__LINE__, u"{0,ellipsis,4}", u"Hello wonderful world", u"Hello wonderful world"},
      {__LINE__, u"{0,ellipsis,wide}", u"Hello wonderful world", u"Hello wonderful world"},
      {__LINE__, u"{0,ellipsis,2147483648}", u"Hello wonderful world", u"Hello wonderful world"},
      {__LINE__, u"{0,ellipsis}", u"Hello wonderful world", u"Hello wonderful world"},
  });
}

TEST(EllipsisSubformat, NegativeWidthPadsTheWholeMessageSoFar) {
  // The padding runs to a column of the whole message: "xyab" gets two spaces to reach 6, while
  // "1234567ab" is already past it. In the last row the text is first cut to 9 characters and then
  // padded to 10.
  expect_all({
      {__LINE__, u"{0,ellipsis,-12}|", u"ab", u"ab          |"},
      {__LINE__, u"xy{0,ellipsis,-6}|", u"ab", u"xyab  |"},
      {__LINE__, u"1234567{0,ellipsis,-6}|", u"ab", u"1234567ab|"},
      {__LINE__, u"{0,ellipsis,-10}|", u"Hello wonderful world", u"Hello ... |"},
  });
}

TEST(EllipsisSubformat, PaddingStopsAtColumn65535) {
  const MessageArgument argument(u"ab");
  EXPECT_EQ(TextFormat::format_message(u"{0,ellipsis,-65535}", &argument, 1).size(), 65535u);
  // After "ab" there is room for 65535 - 2 = 65533 spaces, however large the width.
  EXPECT_EQ(TextFormat::format_message(u"{0,ellipsis,-2147483647}|", &argument, 1),
            u"ab" + std::u16string(65533, u' ') + u"|");
}

TEST(PathEllipsisSubformat, ReplacesMiddleDirectories) {
  // The first path is 21 long, one too many; without b, c and d it takes 19. In the second,
  // keeping both a and d would take 19 of 18, so a goes too and 17 remain.
  expect_all({
      {__LINE__, u"{0,path_ellipsis,20}", u"C:\\a\\b\\c\\d\\e\\file.txt", u"C:\\a\\...\\e\\file.txt"},
      {__LINE__, u"{0,path_ellipsis,18}", u"C:\\a\\b\\c\\d\\file.txt", u"C:\\...\\d\\file.txt"},
      {__LINE__, u"{0,path_ellipsis, 20 }", u"/usr/local/share/doc/pkg/README", u"/usr/.../pkg/README"},
      // When nothing fits, only the drive and the file name stay.
      {__LINE__, u"{0,path_ellipsis,10}", u"C:\\aaaaaaaa\\bbbbbbbb\\cccccccc\\file.txt", u"C:\\...\\file.txt"},
  });
}

TEST(PathEllipsisSubformat, LeavesShortOrUnreadableCasesAlone) {
  // The second path is exactly 21 long. In the first, dots in place of its only directory would
  // lengthen it from 13 to 15.
  expect_all({
      {__LINE__, u"{0,path_ellipsis,5}", u"C:\\a\\file.txt", u"C:\\a\\file.txt"},
      {__LINE__, u"{0,path_ellipsis,21}", u"C:\\a\\b\\c\\d\\e\\file.txt", u"C:\\a\\b\\c\\d\\e\\file.txt"},
      {__LINE__, u"{0,path_ellipsis,short}", u"C:\\a\\b\\c\\d\\e\\file.txt", u"C:\\a\\b\\c\\d\\e\\file.txt"},
      {__LINE__, u"{0,path_ellipsis,4294967296}", u"C:\\a\\b\\c\\d\\e\\file.txt", u"C:\\a\\b\\c\\d\\e\\file.txt"},
  });
}

TEST(ShorteningSubformats, AppendNothingForOtherKinds) {
  // A number is not converted to a text to be shortened.
  const MessageArgument number(42);
  EXPECT_EQ(TextFormat::format_message(u"[{0,ellipsis,10}]", &number, 1), u"[]");
  EXPECT_EQ(TextFormat::format_message(u"[{0,path_ellipsis,10}]", &number, 1), u"[]");
}

}  // namespace
