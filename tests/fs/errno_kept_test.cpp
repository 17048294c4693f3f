// SPDX-License-Identifier: Apache-2.0
// The system's error code of a failed call reaches the error even when the
// directory builds a path (allocates) before it builds the error: here every
// allocation leaves another errno behind, as a real allocator may.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "common/Error.h"
#include "fs/path_resolver.h"
#include "fs/posix_dir.h"

// Replaces the global operator for the whole executable, so allocations made by the file layer go
// through it too. A size of 0 is raised to 1, because malloc may answer 0 with null while this
// operator must return a block. ENOSPC is set after malloc has succeeded and differs from the
// ENOENT the tests expect, so an errno read too late is noticed.
void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  errno = ENOSPC;
  return block;
}

// Reports failure by returning null instead of throwing, and disturbs errno in that case as well.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* block = std::malloc(size ? size : 1);
  errno = ENOSPC;
  return block;
}

namespace {

namespace stdfs = std::filesystem;

class ErrnoKeptTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    root_ = stdfs::temp_directory_path() / ("tarvix-errno-" + std::to_string(random()));
    stdfs::create_directory(root_, stdfs::temp_directory_path());
    stdfs::permissions(root_, stdfs::perms::owner_all);
    dir_.emplace(Fs::widen_path(root_.string() + "/"));
    dir_->create_dir(u"held");
    held_.reset(Fs::open_private_dir(*dir_, u"held"));
    ASSERT_NE(held_, nullptr) << Common::console_text(dir_->error());
  }
  void TearDown() override {
    held_.reset();
    stdfs::remove_all(root_);
  }

  // Checks both layers of the error: the file layer's own code and the system's number kept in the
  // reason. If a path were built between the failed call and the reading of errno, the number
  // would be ENOSPC.
  void expect_missing(const Fs::file_object& object) {
    EXPECT_EQ(object.error().code(), Fs::kNotFound) << Common::console_text(object.error());
    EXPECT_EQ(object.error().reason().integer_value("code"), static_cast<std::uint64_t>(ENOENT));
  }

  stdfs::path root_;
  // In place, not on the heap: the operator new above is malloc, which g++
  // sees through and would pair with a delete it cannot see.
  std::optional<Fs::posix_dir> dir_;
  std::unique_ptr<Fs::posix_held_dir> held_;
};

TEST_F(ErrnoKeptTest, MissingNamesInAHeldDirectory) {
  std::unique_ptr<Fs::ri_file> file(held_->open_file(u"missing.0", false));
  EXPECT_EQ(file, nullptr);
  expect_missing(*held_);
  held_->delete_file(u"missing.0");
  expect_missing(*held_);
}

TEST_F(ErrnoKeptTest, MissingNamesInADiskDirectory) {
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"missing.0", false));
  EXPECT_EQ(file, nullptr);
  expect_missing(*dir_);
  dir_->delete_file(u"missing.0");
  expect_missing(*dir_);
  // A failed open leaves no held directory to ask, so the error is found on the directory that was
  // asked to open it.
  std::unique_ptr<Fs::posix_held_dir> held(Fs::open_private_dir(*dir_, u"missing"));
  EXPECT_EQ(held, nullptr);
  expect_missing(*dir_);
}

}  // namespace
