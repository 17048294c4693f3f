// SPDX-License-Identifier: Apache-2.0
#include "common/SystemError.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/SiteTag.h"
#include "messages/Messages.h"

namespace {

namespace Msg = TextFormat::Msg;

constexpr std::uint64_t kSite = Common::site_tag(0xF500FF01, 3);
// Differs from every mapped code in the table below, so a row that still ends with it shows that
// the fallback was taken.
constexpr std::uint32_t kDefaultCode = 0x40007;

// One errno value with the code and text expected for it; line names the failing row in the trace.
struct MappingCase {
  int line;
  int system_code;
  std::uint32_t code;
  std::u16string text;
};

TEST(FromLastError, MapsErrnoToFileSystemCodes) {
  // Several errno values share one code, and on Linux ENOTSUP and EOPNOTSUPP are the same number,
  // so a switch could not list both as cases.
  const MappingCase cases[] = {
      {__LINE__, ENOENT, 0x40011, u"The specified file does not exist."},
      {__LINE__, EACCES, 0x40014, u"Access to the file is denied."},
      {__LINE__, EPERM, 0x40014, u"Access to the file is denied."},
      {__LINE__, EISDIR, 0x40014, u"Access to the file is denied."},
      {__LINE__, ETXTBSY, 0x40014, u"Access to the file is denied."},
      {__LINE__, EBUSY, 0x40014, u"Access to the file is denied."},
      {__LINE__, ENOMEM, 0x40006, u"Not enough memory to complete the operation."},
      {__LINE__, ENOSPC, 0x40004, u"The disk is full."},
      {__LINE__, EDQUOT, 0x40004, u"The disk is full."},
      {__LINE__, EROFS, 0x4000c, u"The file is read-only."},
      {__LINE__, EEXIST, 0x40013, u"The file (folder) already exists."},
      {__LINE__, ENOTSUP, 0x4000e, u"The operation is not supported."},
      {__LINE__, EOPNOTSUPP, 0x4000e, u"The operation is not supported."},
      {__LINE__, ENOSYS, 0x4000e, u"The operation is not supported."},
      {__LINE__, ENOMEDIUM, 0x4000b, u"The drive is not ready."},
      {__LINE__, ENOLCK, 0x40017, u"Failed to lock the file."},
      {__LINE__, ENETDOWN, 0x40015, u"Network disconnected."},
      {__LINE__, ENETUNREACH, 0x40015, u"Network disconnected."},
      {__LINE__, EHOSTUNREACH, 0x40015, u"Network disconnected."},
      {__LINE__, ECANCELED, 0x4000f, u"Canceled."},
      // Values without a counterpart keep the raise site's code and text.
      {__LINE__, ENOTEMPTY, kDefaultCode, u"Error occurred while opening the file."},
      {__LINE__, EIO, kDefaultCode, u"Error occurred while opening the file."},
      // A component before the last one is no directory: the path is not found.
      {__LINE__, ENOTDIR, kDefaultCode, u"Error occurred while opening the file."},
  };
  for (const MappingCase& row : cases) {
    SCOPED_TRACE(row.line);
    // Set directly before the call, which takes the system code from errno and not from an
    // argument; a library call in between could overwrite it.
    errno = row.system_code;
    // Every row passes the same fallback: ENOSPC replaces it with 0x40004 and its own text, while
    // EIO keeps 0x40007 and the text of kOpenFailed.
    Common::Error error = Common::from_last_error(kSite, "open", kDefaultCode, Msg::kOpenFailed.text());
    EXPECT_EQ(error.code(), row.code);
    EXPECT_EQ(error.text(), row.text);
    EXPECT_EQ(error.site_tag(), kSite);
    EXPECT_STREQ(error.narrow_value("function"), "open");
    // This overload gets no file name, so the value is absent and reads as null.
    EXPECT_EQ(error.wide_value("filename"), nullptr);
    // The raw errno stays in the reason even when the code is mapped, which keeps EACCES and EPERM
    // apart although both become 0x40014.
    EXPECT_EQ(error.reason().code(), Common::kSystemCodeErrorCode);
    EXPECT_EQ(error.reason().integer_value("code"), static_cast<std::uint64_t>(row.system_code));
  }
}

TEST(FromLastError, NamesTheFileWhenGiven) {
  errno = ENOENT;
  // The name goes between the function and the fallback code; ENOENT is mapped here too, so
  // 0x40008 gives way to 0x40011.
  Common::Error error =
      Common::from_last_error(kSite, "unlink", u"/tmp/\xe9-missing", 0x40008, Msg::kDeleteFailed.text());
  EXPECT_EQ(error.code(), 0x40011u);
  // The whole list is compared, so an added, lost or reordered value fails here.
  EXPECT_STREQ(error.value_names(), "function,filename,$module");
  EXPECT_STREQ(error.narrow_value("function"), "unlink");
  // Ends the test on null, since building a string from a null pointer below is undefined.
  ASSERT_NE(error.wide_value("filename"), nullptr);
  EXPECT_EQ(std::u16string(error.wide_value("filename")), u"/tmp/\xe9-missing");
  EXPECT_EQ(error.reason().integer_value("code"), static_cast<std::uint64_t>(ENOENT));
}

}  // namespace
