#include "resources/CatalogLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "resources/ResourceStore.h"
#include "tests/support/MemoryFile.h"
#include "textformat/catalog/Messages.h"

namespace {

std::string built_catalog() {
  std::ifstream file(std::string(std::getenv("TARVIX_BINARY_DIR")) + "/resources/tarvix.msg", std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

std::uint32_t get32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Serves one in-memory catalog through the resource opener and keeps the
// program's catalog bounds intact around the test.
class CatalogLoaderTest : public testing::Test {
 protected:
  void SetUp() override {
    saved_opener_ = Resources::resource_opener;
    saved_begin_ = TextFormat::catalog_begin;
    saved_end_ = TextFormat::catalog_end;
    Resources::resource_opener = [](const char* name) -> Fs::i_file* {
      if (std::strcmp(name, "tarvix.msg") != 0 || !served_) return nullptr;
      return new TestSupport::MemoryFile(*served_);
    };
  }
  void TearDown() override {
    Resources::resource_opener = saved_opener_;
    TextFormat::catalog_begin = saved_begin_;
    TextFormat::catalog_end = saved_end_;
    served_ = nullptr;
  }
  bool load(const std::string& bytes) {
    served_ = &bytes;
    return TextFormat::load_catalog("tarvix.msg", slots_, TextFormat::kCatalogSlotCount, holder_);
  }

  static inline const std::string* served_ = nullptr;
  const void* slots_[TextFormat::kCatalogSlotCount] = {};
  std::unique_ptr<std::byte[]> holder_;

 private:
  Resources::ResourceOpener saved_opener_;
  const std::byte* saved_begin_;
  const std::byte* saved_end_;
};

TEST_F(CatalogLoaderTest, LoadsTheBuiltCatalog) {
  ASSERT_TRUE(load(built_catalog()));
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(slots_[39])), u"Success");
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(slots_[74])), u" bytes");
  EXPECT_STREQ(static_cast<const char*>(slots_[924]), "1");
  for (const void* slot : slots_) {
    EXPECT_TRUE(TextFormat::in_catalog(slot));
  }
  EXPECT_EQ(TextFormat::catalog_begin, holder_.get());
}

TEST_F(CatalogLoaderTest, RefusesDamagedCatalogs) {
  const std::string good = built_catalog();
  const std::uint32_t text_size = get32(good, 4);
  const std::size_t block = 8 + 4 * TextFormat::kCatalogSlotCount;
  struct Case {
    int line;
    std::string bytes;
  };
  auto with = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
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
      // The last text loses its terminator: nothing ends inside the block.
      {__LINE__, with([&](std::string& b) { b.back() = 'x'; })},
  };
  const std::byte* begin_before = TextFormat::catalog_begin;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_FALSE(load(c.bytes));
    EXPECT_EQ(TextFormat::catalog_begin, begin_before);
  }
}

TEST(CatalogTest, ProgramCatalogIsLoadedBeforeTests) {
  EXPECT_EQ(std::u16string(TextFormat::Msg::kFailedToParseCommandLine.text()), u"Failed to parse command line.");
  EXPECT_STREQ(TextFormat::Msg::kPluralRule.text(), "1");
  std::u16string run_time = u"Error";
  EXPECT_FALSE(TextFormat::in_catalog(run_time.data()));
  EXPECT_TRUE(TextFormat::in_catalog(TextFormat::Msg::kError.text()));
}

}  // namespace
