// SPDX-License-Identifier: Apache-2.0
#include "resources/CatalogLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "messages/Messages.h"
#include "resources/ResourceStore.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/MemoryFile.h"

namespace {

// Tests the catalog loader on in-memory copies of the built catalog, and then the texts of the
// catalog the program itself has loaded. The fixture puts in an opener that serves whatever bytes
// a test passes to load(), gives the loader slots and a holder of its own, and afterwards puts
// back the globals that were changed. The refusal test damages the good bytes in one place at a
// time. The CatalogTest cases use no fixture and need the catalog to be registered before the
// tests run.
std::string built_catalog() {
  // TARVIX_BINARY_DIR has to be set, since a std::string cannot be made from a null pointer. A
  // file that cannot be opened gives an empty string.
  std::ifstream file(std::string(std::getenv("TARVIX_BINARY_DIR")) + "/resources/tarvix.msg", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

using TestSupport::get32;
using TestSupport::put32;

// Serves one in-memory catalog through the resource opener and keeps the
// program's catalog bounds intact around the test.
class CatalogLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_opener_ = Resources::resource_opener;
    saved_begin_ = TextFormat::catalog_begin;
    saved_end_ = TextFormat::catalog_end;
    // The lambda captures nothing and finds the bytes through the static served_. Another name, or
    // a call before load(), gets a null file.
    Resources::resource_opener = [](const char* name) -> Fs::i_file* {
      if (std::strcmp(name, "tarvix.msg") != 0 || !served_) return nullptr;
      return new TestSupport::MemoryFile(*served_);
    };
  }
  // A successful load points the global bounds at a block that dies with the fixture, so the saved
  // bounds have to be back before the next test runs.
  void TearDown() override {
    Resources::resource_opener = saved_opener_;
    TextFormat::catalog_begin = saved_begin_;
    TextFormat::catalog_end = saved_end_;
    // Being static, the pointer outlives the fixture; left set, it would point at a string that is
    // gone.
    served_ = nullptr;
  }
  bool load(const std::string& bytes) {
    // Only the address is kept, so the string has to live until load_catalog returns. A temporary
    // does, because it lasts to the end of the caller's full expression.
    served_ = &bytes;
    return TextFormat::load_catalog("tarvix.msg", slots_, TextFormat::kCatalogSlotCount, holder_);
  }

  static inline const std::string* served_ = nullptr;
  const void* slots_[TextFormat::kCatalogSlotCount] = {};
  // Owns the block the slots point into after a successful load; the texts are valid only as long
  // as it is.
  std::unique_ptr<std::byte[]> holder_;

 private:
  Resources::ResourceOpener saved_opener_;
  const std::byte* saved_begin_;
  const std::byte* saved_end_;
};

TEST_F(CatalogLoaderTest, LoadsTheBuiltCatalog) {
  ASSERT_TRUE(load(built_catalog()));
  // The slots are untyped, so each cast has to match what the slot holds: UTF-16 in 39 and 74,
  // 8-bit characters in 924.
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(slots_[39])), u"Success");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(slots_[74])), u" bytes");
  EXPECT_STREQ(static_cast<const char*>(slots_[924]), "1");
  // Covers the slots whose words are not compared here: each has to point into the loaded block.
  for (const void* slot : slots_) {
    EXPECT_TRUE(TextFormat::in_catalog(slot));
  }
  EXPECT_EQ(TextFormat::catalog_begin, holder_.get());
}

TEST_F(CatalogLoaderTest, RefusesDamagedCatalogs) {
  const std::string good = built_catalog();
  // The field at offset 4 holds the size in bytes of the texts that follow the offset table.
  const std::uint32_t text_size = get32(good, 4);
  // Start of the texts: two 32-bit fields, then one 32-bit offset for each slot.
  const std::size_t block = 8 + 4 * TextFormat::kCatalogSlotCount;
  struct Case {
    int line;
    std::string bytes;
  };
  // Changes a copy, so that good stays whole for the next case and each case has a single defect.
  auto with = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  // The short files end inside the eight-byte header, inside the offset table and one byte before
  // the end of the texts. Offsets count from the start of the texts, so text_size is the first
  // offset outside them. The entry of slot 39 lies at 8 + 4 * 39 = 164, that of slot 36 at 152.
  const Case cases[] = {
      {__LINE__, ""},
      {__LINE__, good.substr(0, 7)},
      {__LINE__, with([](std::string& b) { put32(b, 0, 1188); })},
      {__LINE__, with([](std::string& b) { put32(b, 0, 1190); })},
      {__LINE__, good.substr(0, block - 2)},
      {__LINE__, good.substr(0, good.size() - 1)},
      {__LINE__, with([&](std::string& b) { put32(b, 4, text_size + 100); })},
      // Refused before the block is allocated, not by the read that follows.
      {__LINE__, with([&](std::string& b) { put32(b, 4, 0xFFFFFFF0u); })},
      {__LINE__, with([&](std::string& b) { put32(b, 8 + 4 * 39, text_size); })},
      {__LINE__, with([&](std::string& b) { put32(b, 8 + 4 * 39, 0xFFFFFFF0u); })},
      // UTF-16 texts: the block's last two bytes hold "1" and its 8-bit end,
      // and an odd offset splits the units of "Error".
      {__LINE__, with([&](std::string& b) { put32(b, 8 + 4 * 39, text_size - 2); })},
      {__LINE__, with([&](std::string& b) { put32(b, 8 + 4 * 36, get32(b, 8 + 4 * 36) + 1); })},
      // The last text loses its terminator: nothing ends inside the block.
      {__LINE__, with([&](std::string& b) { b.back() = 'x'; })},
  };
  // A refused load must leave the bounds alone, so all cases are compared with the value from
  // before the first one.
  const std::byte* begin_before = TextFormat::catalog_begin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(load(c.bytes));
    EXPECT_EQ(TextFormat::catalog_begin, begin_before);
  }
}

TEST_F(CatalogLoaderTest, AnEightBitTextMayStartAtAnOddOffset) {
  std::string bytes = built_catalog();
  // The last byte of the texts is the 8-bit end of the last one, so text_size - 1 names an empty
  // string there. A UTF-16 slot could not use this offset, as its terminator takes two bytes.
  put32(bytes, 8 + 4 * TextFormat::kPluralRuleSlot, get32(bytes, 4) - 1);
  ASSERT_TRUE(load(bytes));
  EXPECT_STREQ(static_cast<const char*>(slots_[TextFormat::kPluralRuleSlot]), "");
}

TEST(CatalogTest, ProgramCatalogIsLoadedBeforeTests) {
  EXPECT_EQ(std::u16string(TextFormat::Msg::kFailedToParseCommandLine.text()), u"Failed to parse command line.");
  EXPECT_STREQ(TextFormat::Msg::kPluralRule.text(), "1");
  // The same word as the catalog's kError text, but in memory of the test's own: in_catalog goes
  // by the address and not by the content.
  std::u16string run_time = u"Error";
  EXPECT_FALSE(TextFormat::in_catalog(run_time.data()));
  EXPECT_TRUE(TextFormat::in_catalog(TextFormat::Msg::kError.text()));
}

// Every text the program reads from the catalog, written out here rather
// than taken from the catalog's own source, by reference and by slot.
TEST(CatalogTest, ProgramTextsAreTheCatalogsWords) {
  namespace Msg = TextFormat::Msg;
  // Each row refers to the program's own message object, so the table checks what the program
  // reads and not a copy of it.
  const struct {
    int line;
    const TextFormat::WideMessage& message;
    int slot;
    std::u16string text;
  } cases[] = {
      {__LINE__, Msg::kFailedToParseCommandLine, 34, u"Failed to parse command line."},
      {__LINE__, Msg::kError, 36, u"Error"},
      {__LINE__, Msg::kLineInfo, 37, u"line info"},
      {__LINE__, Msg::kErrorLower, 38, u"error"},
      {__LINE__, Msg::kSuccess, 39, u"Success"},
      {__LINE__, Msg::kNoDataAvailable, 42, u"Failed to get data. No data is available."},
      {__LINE__, Msg::kSizeBytes, 74, u" bytes"},
      {__LINE__, Msg::kSizeGB, 75, u" GB"},
      {__LINE__, Msg::kSizeKB, 76, u" KB"},
      {__LINE__, Msg::kSizeMB, 77, u" MB"},
      {__LINE__, Msg::kSizeTB, 78, u" TB"},
      {__LINE__, Msg::kInternalError, 264, u"Internal error"},
      {__LINE__, Msg::kHttpTransferError, 829, u"HTTP transfer error"},
      {__LINE__, Msg::kEmptyTokensNotAllowed, 858, u"Empty tokens are not allowed."},
      {__LINE__, Msg::kEmptyTokenList, 859, u"An empty list of tokens was provided to the parser as an argument."},
      {__LINE__, Msg::kUnexpectedHttpStatus, 908, u"An unexpected error has occurred. HTTP response code: {0}."},
      {__LINE__, Msg::kBackupAccountCredentials, 909,
       u"Enter the backup account credentials. Do not enter the administrator credentials."},
      {__LINE__, Msg::kServiceUnavailable, 910, u"The service is unavailable."},
      {__LINE__, Msg::kCredentialsIncorrect, 911,
       u"The credentials are incorrect. Ensure that you have not specified the administrator credentials."},
      {__LINE__, Msg::kAccessDenied, 861, u"Access to the file is denied."},
      {__LINE__, Msg::kAlreadyExists, 862, u"The file (folder) already exists."},
      {__LINE__, Msg::kStreamsNotSupported, 863, u"The alternative data stream is not supported."},
      {__LINE__, Msg::kCanceled, 867, u"Canceled."},
      {__LINE__, Msg::kFileChanged, 868, u"The file has changed."},
      {__LINE__, Msg::kFileCorrupted, 869, u"The file is corrupted."},
      {__LINE__, Msg::kCreateFailed, 870, u"Error occurred while creating the file."},
      {__LINE__, Msg::kDiskFull, 873, u"The disk is full."},
      {__LINE__, Msg::kEndOfFile, 876, u"The end of the file has been reached."},
      {__LINE__, Msg::kLockFailed, 882, u"Failed to lock the file."},
      {__LINE__, Msg::kNetworkDisconnected, 884, u"Network disconnected."},
      {__LINE__, Msg::kFileNotFound, 886, u"The specified file does not exist."},
      {__LINE__, Msg::kDriveNotReady, 888, u"The drive is not ready."},
      {__LINE__, Msg::kNoErrors, 889, u"There are no errors."},
      {__LINE__, Msg::kOpenFailed, 890, u"Error occurred while opening the file."},
      {__LINE__, Msg::kOutOfMemory, 891, u"Not enough memory to complete the operation."},
      {__LINE__, Msg::kReadOnly, 892, u"The file is read-only."},
      {__LINE__, Msg::kReadFailed, 893, u"Error occurred while reading the file."},
      {__LINE__, Msg::kDeleteFailed, 894, u"Error occurred while deleting the file."},
      {__LINE__, Msg::kRenameFailed, 895, u"Error occurred while renaming the file."},
      {__LINE__, Msg::kRecoverFailed, 896, u"Error occurred while recovering."},
      {__LINE__, Msg::kWriteSecurityError, 897, u"Security error occurred while opening the file for writing."},
      {__LINE__, Msg::kSeekFailed, 898, u"Error occurred while searching in the file."},
      {__LINE__, Msg::kNotSupported, 901, u"The operation is not supported."},
      {__LINE__, Msg::kWriteFailed, 906, u"Error occurred while writing the file."},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(std::u16string(row.message.text()), row.text);
    // Ties the message to its slot by address. Words alone would not tell two slots with equal
    // texts apart.
    EXPECT_EQ(static_cast<const void*>(row.message.text()), TextFormat::catalog_slots[row.slot]);
  }
  // The plural rule is an 8-bit text and so does not fit the table of wide messages above.
  EXPECT_STREQ(Msg::kPluralRule.text(), "1");
  EXPECT_EQ(static_cast<const void*>(Msg::kPluralRule.text()), TextFormat::catalog_slots[924]);
}

}  // namespace
