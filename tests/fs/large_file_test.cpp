// SPDX-License-Identifier: Apache-2.0
// Disk files past the reach of 32-bit offsets. The file layer speaks 64-bit
// positions everywhere; these cases catch a platform whose own offset type is
// narrower (a 32-bit build) cutting them down. The files are sparse, so they
// take almost no space.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/Error.h"
#include "fs/path_resolver.h"
#include "fs/posix_dir.h"

namespace {

namespace stdfs = std::filesystem;

struct FarPositionCase {
  int line;
  std::uint64_t position;
};

const FarPositionCase kFarPositions[] = {
    {__LINE__, (std::uint64_t{1} << 31) + 5},  // past a signed 32-bit offset
    {__LINE__, (std::uint64_t{1} << 32) + 5},  // past an unsigned one
    {__LINE__, (std::uint64_t{5} << 30) + 7},
};

class LargeDiskFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = stdfs::temp_directory_path() / ("tarvix-large-" + std::to_string(random()));
    stdfs::create_directory(root_);
    dir_.reset(new Fs::posix_dir(Fs::widen_path(root_.string() + "/")));
  }
  void TearDown() override { stdfs::remove_all(root_); }

  std::uint64_t size_on_disk() { return stdfs::file_size(root_ / "sparse"); }

  stdfs::path root_;
  std::unique_ptr<Fs::posix_dir> dir_;
};

TEST_F(LargeDiskFileTest, BytesWrittenFarOutAreReadBackThere) {
  const std::string marker = "far";
  const auto length = static_cast<std::uint32_t>(marker.size());
  for (const FarPositionCase& row : kFarPositions) {
    SCOPED_TRACE(row.line);
    {
      std::unique_ptr<Fs::rio_file> file(dir_->create_file(u"sparse", false));
      ASSERT_NE(file, nullptr) << Common::console_text(dir_->error());
      EXPECT_EQ(file->seek(row.position), row.position);
      Fs::write_exact(*file, marker.data(), length);
      EXPECT_EQ(file->seek_from_current(0), row.position + length);
      EXPECT_EQ(file->size(), row.position + length);
      EXPECT_FALSE(file->failed()) << Common::console_text(file->error());
    }
    EXPECT_EQ(size_on_disk(), row.position + length);

    // Opened again for reading only, as the resource archive is.
    std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"sparse", false));
    ASSERT_NE(file, nullptr) << Common::console_text(dir_->error());
    EXPECT_EQ(file->size(), row.position + length);
    EXPECT_EQ(file->seek_from_end(-std::int64_t{length}), row.position);
    std::string back(length, '?');
    Fs::read_exact(*file, back.data(), length);
    EXPECT_EQ(back, marker);
    EXPECT_FALSE(file->failed()) << Common::console_text(file->error());
  }
}

TEST_F(LargeDiskFileTest, SetEndMovesTheEndFarOutAndBack) {
  for (const FarPositionCase& row : kFarPositions) {
    SCOPED_TRACE(row.line);
    std::unique_ptr<Fs::rio_file> file(dir_->create_file(u"sparse", false));
    ASSERT_NE(file, nullptr) << Common::console_text(dir_->error());
    file->set_end(row.position);
    EXPECT_EQ(file->size(), row.position);
    EXPECT_EQ(size_on_disk(), row.position);
    file->set_end(row.position - 1);
    EXPECT_EQ(size_on_disk(), row.position - 1);
    EXPECT_FALSE(file->failed()) << Common::console_text(file->error());
  }
}

}  // namespace
