// SPDX-License-Identifier: Apache-2.0
#include "fs/path_resolver.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The longest name accepted for a single component; one unit more is refused.
const std::u16string k255(255, u'a');
// Refused even where a following ".." would drop the component again, so the length is checked on
// each component as it is met and not on the finished path.
const std::u16string k256(256, u'a');

// A base is empty or ends with a slash, and so does each resolved path, even when the name looks
// like a file. Callers that need a file name have to allow for that last slash.
struct ResolveCase {
  int line;
  std::u16string base;
  std::u16string name;
  bool resolves;
  std::u16string expected;
};

// Resolution works on the text alone. For "dir/../../x" on "/a/" the path grows to "/a/dir/",
// falls back to "/a/" and then "/", and ends as "/x/". At the root a further ".." changes nothing,
// while on an empty base a relative name has nothing to stand on and is refused.
TEST(ResolvePath, Table) {
  const ResolveCase cases[] = {
      {__LINE__, u"/a/", u"b", true, u"/a/b/"},
      {__LINE__, u"/a/", u"b/c.txt", true, u"/a/b/c.txt/"},
      {__LINE__, u"/a/", u"/x/y", true, u"/x/y/"},
      {__LINE__, u"", u"/x", true, u"/x/"},
      {__LINE__, u"/a/", u"/", true, u"/"},
      {__LINE__, u"/a/", u"b//c/", true, u"/a/b/c/"},
      {__LINE__, u"/a/", u"./b/./c", true, u"/a/b/c/"},
      {__LINE__, u"/a/", u".", true, u"/a/"},
      {__LINE__, u"/a/b/", u"..", true, u"/a/"},
      {__LINE__, u"/a/", u"dir/../../x", true, u"/x/"},
      {__LINE__, u"/", u"..", true, u"/"},
      {__LINE__, u"/a/", u"../../../x", true, u"/x/"},
      {__LINE__, u"/a/", u"/../x", true, u"/x/"},
      // Names that only look special on other systems are ordinary here.
      {__LINE__, u"/a/", u"name. .", true, u"/a/name. ./"},
      {__LINE__, u"/a/", u"c:\\x", true, u"/a/c:\\x/"},
      {__LINE__, u"/a/", u"...", true, u"/a/.../"},
      {__LINE__, u"/a/", u"\xe9t\xe9", true, u"/a/\xe9t\xe9/"},
      {__LINE__, u"/", k255, true, u"/" + k255 + u"/"},
      {__LINE__, u"/", k256, false, u""},
      {__LINE__, u"/", u"x/" + k256 + u"/..", false, u""},
      {__LINE__, u"/a/", u"", false, u""},
      {__LINE__, u"", u"relative", false, u""},
      {__LINE__, u"", u"../relative", false, u""},
      // On an empty base, nothing but "." and ".." leaves the empty path.
      {__LINE__, u"", u".", true, u""},
      {__LINE__, u"/a/", std::u16string(u"b\0c", 3), false, u""},
      // Units above 0xFF would narrow to other bytes: U+012F to '/', U+0100 to NUL.
      {__LINE__, u"/a/", u"x\u012f..\u012fetc", false, u""},
      {__LINE__, u"/a/", u"x\u0100", false, u""},
  };
  for (const ResolveCase& row : cases) {
    SCOPED_TRACE(row.line);
    // Preset so that a success which leaves the result untouched is caught, also where the
    // expected path is empty.
    std::u16string result = u"wrong";
    bool resolves = Fs::resolve_path(row.base, row.name, result);
    EXPECT_EQ(resolves, row.resolves);
    // After a refusal the content of the result is not part of the contract checked here.
    if (row.resolves) {
      EXPECT_EQ(result, row.expected);
    }
  }
}

TEST(PathBytes, NarrowAndWidenKeepEveryByte) {
  std::string bytes;
  // Starts at 1 because a path cannot hold a NUL byte. The unit at index i therefore belongs to
  // byte i + 1, which is why index 0xE8 must hold U+00E9.
  for (int value = 1; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  std::u16string units = Fs::widen_path(bytes);
  ASSERT_EQ(units.size(), 255u);
  EXPECT_EQ(units[0xE8], u'\xe9');
  EXPECT_EQ(Fs::narrow_path(units), bytes);
}

}  // namespace
