// SPDX-License-Identifier: Apache-2.0
#include "common/Error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "common/SiteTag.h"
#include "common/Widen.h"
#include "messages/Catalog.h"
#include "messages/Messages.h"

namespace {

using Common::Error;
namespace Msg = TextFormat::Msg;

// Checks Common::Error, a handle on a record that copies share, and the report that console_text
// builds from it. Errors are made through the constructors and the named factories, then read back
// through their code, site, text, named values and reason. set_reason links errors into a chain,
// which console_text prints from the outermost error inwards, one block for each. Record pointers
// are compared to tell sharing from copying.
constexpr std::uint64_t kSite = Common::site_tag(0x0C00FF01, 7);

TEST(ErrorTest, EmptyAndZeroCodeMeanSuccess) {
  Error empty;
  // Code 0 wins over the text: this error is given one and still ends up without a record, just
  // like the empty error.
  Error zero(kSite, 0, u"ignored");
  for (const Error* error : {&empty, &zero}) {
    EXPECT_FALSE(error->failed());
    EXPECT_EQ(error->code(), 0u);
    EXPECT_EQ(error->record(), nullptr);
    EXPECT_EQ(Common::console_text(*error), "Success");
  }
}

TEST(ErrorTest, CopiesShareOneRecord) {
  Error original(kSite, 0x640002, Msg::kCredentialsIncorrect.text());
  Error copy = original;
  EXPECT_EQ(copy.record(), original.record());
  EXPECT_TRUE(copy.failed());
  EXPECT_EQ(copy.code(), 0x640002u);
  EXPECT_EQ(copy.site_tag(), kSite);
}

TEST(ErrorTest, CatalogTextIsKeptByPointerAndRunTimeTextIsCopied) {
  Error from_catalog(kSite, 1, Msg::kInternalError.text());
  EXPECT_EQ(from_catalog.text(), u"Internal error");

  Error built;
  {
    std::u16string text = u"built at run time";
    built = Error(kSite, 1, text.c_str());
    // The source string is overwritten here and destroyed at the end of the block, so an error
    // that had kept the pointer could not show the old text below.
    text.assign(text.size(), u'x');
  }
  EXPECT_EQ(built.text(), u"built at run time");
  EXPECT_FALSE(TextFormat::in_catalog(built.text().c_str()));
}

TEST(ErrorTest, NarrowTextIsWidenedByteForByte) {
  Error error(kSite, 0x2260007, "caf\xe9");
  // Byte 0xE9 must become U+00E9; where char is signed, widening it without a cast through
  // unsigned char would give U+FFE9.
  EXPECT_EQ(error.text(), std::u16string(u"caf\u00e9"));
}

TEST(ErrorTest, NamedValuesOfEachKind) {
  Error file = Error::function_file_text(kSite, 0x40011, Msg::kFileNotFound.text(), "open", u"/tmp/x");
  EXPECT_STREQ(file.value_names(), "function,filename,$module");
  EXPECT_STREQ(file.narrow_value("function"), "open");
  EXPECT_EQ(std::u16string(file.wide_value("filename")), u"/tmp/x");
  EXPECT_STREQ(file.narrow_value("$module"), "tarvix_vs_s_48909");
  // A lookup in the wrong kind finds nothing: filename is a wide value, so the narrow lookup gives
  // null, and function is a narrow one, so the integer lookup gives 0. A result of 0 therefore
  // cannot tell a missing integer from a stored zero.
  EXPECT_EQ(file.narrow_value("filename"), nullptr);
  EXPECT_EQ(file.integer_value("function"), 0u);

  Error hints = Error::path_hints(kSite, 5, u"a/b", 0x1234);
  EXPECT_STREQ(hints.value_names(), "Path,Hints,$module");
  EXPECT_EQ(hints.integer_value("Hints"), 0x1234u);
  EXPECT_EQ(std::u16string(hints.wide_value("Path")), u"a/b");
  EXPECT_TRUE(hints.text().empty());

  Error system = Error::system_code(kSite, ENOENT);
  // The system's own number goes into the value named code; code() gives the fixed
  // kSystemCodeErrorCode for such an error.
  EXPECT_EQ(system.code(), Common::kSystemCodeErrorCode);
  EXPECT_STREQ(system.value_names(), "code,$module");
  EXPECT_EQ(system.integer_value("code"), static_cast<std::uint64_t>(ENOENT));
  EXPECT_EQ(system.text(), u"No such file or directory");
}

// The texts are no named values: the empty name finds nothing in any kind.
TEST(ErrorTest, TheEmptyNameHasNoValue) {
  const struct {
    int line;
    Error error;
  } cases[] = {
      {__LINE__, Error(kSite, 7, "narrow")},
      {__LINE__, Error(kSite, 7, u"wide")},
      {__LINE__, Error::function_text(kSite, 7, u"wide", "open")},
      {__LINE__, Error::function_file_text(kSite, 7, u"wide", "open", u"/tmp/x")},
      {__LINE__, Error::path_hints(kSite, 7, u"a/b", 3)},
      {__LINE__, Error::system_code(kSite, ENOENT)},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(row.error.narrow_value(""), nullptr);
    EXPECT_EQ(row.error.wide_value(""), nullptr);
    EXPECT_EQ(row.error.integer_value(""), 0u);
  }
}

TEST(ErrorTest, SetReasonOnEmptyErrorBecomesTheReason) {
  Error inner(kSite, 3);
  Error outer;
  outer.set_reason(inner);
  // An empty error has no record that could hold a reason, so it takes on the reason's record
  // itself.
  EXPECT_EQ(outer.record(), inner.record());
}

TEST(ErrorTest, SetReasonReplacesTheOldChain) {
  Error outer(kSite, 1);
  outer.set_reason(Error(kSite, 2));
  outer.set_reason(Error(kSite, 3));
  EXPECT_EQ(outer.reason().code(), 3u);
  // The 3 takes the place of the 2 instead of being put in front of it, so the chain ends after
  // the 3.
  EXPECT_FALSE(outer.reason().reason().failed());
}

TEST(ErrorTest, SetReasonOnSharedRecordCopiesIt) {
  Error first(kSite, 1, u"shared text");
  first.set_reason(Error(kSite, 2));
  // From here on two handles share the record. Writing the new reason into it directly would
  // change first's reason to 9 as well.
  Error second = first;
  second.set_reason(Error(kSite, 9));
  EXPECT_NE(second.record(), first.record());
  EXPECT_EQ(first.reason().code(), 2u);
  EXPECT_EQ(second.reason().code(), 9u);
  EXPECT_EQ(second.text(), u"shared text");
}

TEST(ErrorTest, OutOfMemoryRecordIsStatic) {
  Error oom = Error::out_of_memory();
  EXPECT_EQ(oom.code(), Common::kOutOfMemoryErrorCode);
  EXPECT_EQ(oom.site_tag(), 0u);
  // Two calls give the same record, so a reason written into it would show up in every later
  // out-of-memory error.
  EXPECT_EQ(Error::out_of_memory().record(), oom.record());
  // Attaching a reason copies it rather than changing the shared record.
  oom.set_reason(Error(kSite, 4));
  EXPECT_EQ(Error::out_of_memory().reason().record(), nullptr);
}

TEST(ErrorTest, ConsoleTextOfAChain) {
  Error error(Common::site_tag(0x47000001, 2), 0x2470001, Msg::kHttpTransferError.text());
  error.set_reason(Error(Common::site_tag(0x47000001, 3), 0x2260007, "Couldn't connect\nto server"));
  // A line with a bare bar separates the blocks, and the report ends without a newline. The
  // newline inside the inner text comes out as \x0A, so that text stays on one line.
  EXPECT_EQ(Common::console_text(error),
            "Error 0x2470001: HTTP transfer error\n"
            "| line info: 0x4700000100000002\n"
            "| $module: tarvix_vs_s_48909\n"
            "|\n"
            "| error 0x2260007: Couldn't connect\\x0Ato server\n"
            "| line info: 0x4700000100000003\n"
            "| $module: tarvix_vs_s_48909");
}

// Texts and values from outside the program (a certificate's name inside
// the transfer library's message, a file name) keep the report's lines but
// cannot drive the terminal; the bars, codes and catalog texts stay as they
// are.
TEST(ErrorTest, ConsoleTextWritesOutsideTextsWithVisibleEscapes) {
  Error error(Common::site_tag(0x47000001, 2), 0x2470001, Msg::kHttpTransferError.text());
  Error reason = Error::function_file_text(Common::site_tag(0x47000001, 3), 0x226003c,
                                           u"SSL: subject name '\x1B[2J\x1B]0;pwned\a' does not match\n"
                                           u"line \xE2\x80\xA8two \xE2\x80\xAEkO\\",
                                           "cur\x1Bl", u"/tmp/\x9B" u"1m\r");
  error.set_reason(reason);
  EXPECT_EQ(Common::console_text(error),
            "Error 0x2470001: HTTP transfer error\n"
            "| line info: 0x4700000100000002\n"
            "| $module: tarvix_vs_s_48909\n"
            "|\n"
            "| error 0x226003c: SSL: subject name '\\x1B[2J\\x1B]0;pwned\\x07' does not match\\x0A"
            "line \\u2028two \\u202EkO\\x5C\n"
            "| line info: 0x4700000100000003\n"
            "| function: cur\\x1Bl\n"
            "| filename: /tmp/\\x9B1m\\x0D\n"
            "| $module: tarvix_vs_s_48909");
}

// Catalog texts reach the report byte for byte: none holds anything the
// escaping would change.
TEST(ErrorTest, ConsoleTextKeepsEveryCatalogText) {
  for (std::uint32_t slot = 0; slot < TextFormat::kCatalogSlotCount; ++slot) {
    // The slots are untyped pointers that are cast to char16_t text below, so the plural rule's
    // slot has to be left out before the cast.
    if (slot == TextFormat::kPluralRuleSlot) continue;
    SCOPED_TRACE(slot);
    const auto* slot_text = static_cast<const char16_t*>(TextFormat::catalog_slots[slot]);
    ASSERT_NE(slot_text, nullptr);
    const std::u16string text(slot_text);
    const std::string report = Common::console_text(Error(kSite, 0x4000a, text.c_str()));
    const std::string expected = "Error 0x4000a" + (text.empty() ? "" : ": " + Common::narrow(text));
    // Only the part before the first line info is compared. If that marker were missing, find
    // would give npos and the whole report would be compared.
    EXPECT_EQ(report.substr(0, report.find("\n| line info: ")), expected);
  }
}

TEST(ErrorTest, ConsoleTextStopsAtAReasonWithCodeZero) {
  Error error(kSite, 0xa, Msg::kFailedToParseCommandLine.text());
  Error success;
  error.set_reason(success);
  // The successful reason adds no block. The line info shows how a site tag is built: 0x0C00FF01
  // fills the upper 32 bits and 7 the lower ones, and the leading zero is not printed, which gives
  // 0xc00ff0100000007.
  EXPECT_EQ(Common::console_text(error),
            "Error 0xa: Failed to parse command line.\n"
            "| line info: 0xc00ff0100000007\n"
            "| $module: tarvix_vs_s_48909");
}

TEST(ErrorTest, ConsoleTextShowsValuesInTheirForms) {
  Error error = Error::function_file_text(kSite, 0x40011, Msg::kFileNotFound.text(), "open", u"/no/such");
  error.attach_system_code(ENOENT);
  std::string text = Common::console_text(error);
  EXPECT_NE(text.find("\n| function: open\n| filename: /no/such\n| $module: tarvix_vs_s_48909\n|\n"
                      "| error 0xfff0: No such file or directory\n"),
            std::string::npos)
      << text;
  // Integer values are printed in hex, strings as text; ENOENT is 2, hence 0x2.
  EXPECT_NE(text.find("\n| code: 0x2\n"), std::string::npos) << text;
}

TEST(SystemTextTest, CleansUpTheSystemWording) {
  EXPECT_EQ(Common::system_text(EACCES), u"Permission denied");
  // A code the C library has no text for has none here either.
  EXPECT_EQ(Common::system_text(0x7fffffff), u"");
}

}  // namespace
