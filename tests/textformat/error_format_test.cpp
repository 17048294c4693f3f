// SPDX-License-Identifier: Apache-2.0
// The indented rendering of errors inside formatted messages.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "textformat/ErrorFormat.h"

namespace {

using Common::Error;

// Renders errors through the error format and compares the whole text. A record gives its message,
// its code, its values, the module and the tag, and its reason follows in the same layout. The
// expected texts are joined from the shared lines below; hex() adds the one tag that is known only
// at run time.
constexpr std::uint64_t kTag = Common::site_tag(0x7F00ABCD, 0x12);
// The first argument of site_tag fills the upper 32 bits and the second the lower, so 0x12 ends up
// as 00000012.
constexpr char16_t kTagLine[] = u"\n    Tag: 0x7F00ABCD00000012";
constexpr char16_t kModuleLine[] = u"\n    $module = \"tarvix_vs_s_48909\"";

std::u16string render(const Error& error) { return TextFormat::CreateErrorFormat()->Format(error); }

std::u16string hex(std::uint64_t value) {
  std::u16string digits;
  // Runs at least once, so that zero gives "0". The lowest digit comes first and later ones go in
  // front: 0x6F gives "F", then "6F".
  do {
    digits.insert(digits.begin(), u"0123456789ABCDEF"[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return digits;
}

TEST(ErrorFormat, RendersEachKindWithItsValueLines) {
  // An error without a text starts with the line break. A system code gets its text from the C
  // library, so the rows expect the Linux number of EIO, 5, and the untranslated words. Numbers
  // are shown in decimal and in hexadecimal, as in 255 (0xFF).
  const struct {
    int line;
    Error error;
    std::u16string expected;
  } cases[] = {
      {__LINE__, Error(), u"\n    Error: 0x0\n    Tag: 0x0"},
      {__LINE__, Error(kTag, 0x640002, u"The credentials are incorrect."),
       u"The credentials are incorrect.\n    Error: 0x640002" + std::u16string(kModuleLine) + kTagLine},
      {__LINE__, Error(kTag, 0x2260007, "Couldn't connect"),
       u"Couldn't connect\n    Error: 0x2260007" + std::u16string(kModuleLine) + kTagLine},
      // The last value has no comma; an empty string value has no quotes.
      {__LINE__, Error::function_file_text(kTag, 0x4000A, u"Open failed", "open", u""),
       u"Open failed\n    Error: 0x4000A\n    function = \"open\",\n    filename = ," +
           std::u16string(kModuleLine) + kTagLine},
      {__LINE__, Error::path_hints(kTag, 0xFEDCBA98, u"C:\\x", 255),
       u"\n    Error: 0xFEDCBA98\n    Path = \"C:\\x\",\n    Hints = 255 (0xFF)," +
           std::u16string(kModuleLine) + kTagLine},
      {__LINE__, Error::system_code(kTag, EIO),
       u"Input/output error\n    Error: 0xFFF0\n    code = 5 (0x5)," + std::u16string(kModuleLine) +
           kTagLine},
      // The C library has no text for the code: the rendering says so.
      {__LINE__, Error::system_code(kTag, 0x7fffffff),
       u"Unknown Win32 error\n    Error: 0xFFF0\n    code = 2147483647 (0x7FFFFFFF)," +
           std::u16string(kModuleLine) + kTagLine},
      // A system code record without a code value has no text to look up.
      {__LINE__, Error(kTag, Common::kSystemCodeErrorCode),
       u"\n    Error: 0xFFF0" + std::u16string(kModuleLine) + kTagLine},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(render(row.error), row.expected);
  }
}

TEST(ErrorFormat, RendersReasonsAfterTheError) {
  Error error(kTag, 0x2470001, u"HTTP transfer error");
  // A site number other than that of the outer error shows that each record prints its own tag.
  Error middle(Common::site_tag(0x7F00ABCD, 0x13), 0x2260007, "Couldn't connect");
  middle.attach_system_code(ECONNREFUSED);
  error.set_reason(middle);
  // The test does not choose the tag of the record made by attach_system_code, so it is read back
  // here for the expected text.
  const Error innermost = error.reason().reason();

  const std::u16string expected =
      u"HTTP transfer error\n    Error: 0x2470001" + std::u16string(kModuleLine) + kTagLine +
      u"\nCouldn't connect\n    Error: 0x2260007" + kModuleLine +
      u"\n    Tag: 0x7F00ABCD00000013" +
      u"\nConnection refused\n    Error: 0xFFF0\n    code = 111 (0x6F)," + kModuleLine +
      u"\n    Tag: 0x" + hex(innermost.site_tag());
  EXPECT_EQ(render(error), expected);
}

}  // namespace
