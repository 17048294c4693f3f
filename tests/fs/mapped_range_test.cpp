// SPDX-License-Identifier: Apache-2.0
// A mapped range of a file brings in only the pages that are read: the
// Unicode data is looked up at a few places of a package of megabytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/FileMapping.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPages = 1024;  // 4 MiB

std::size_t resident_pages(const void* start, std::size_t length) {
  std::vector<unsigned char> residency((length + kPage - 1) / kPage);
  EXPECT_EQ(mincore(const_cast<void*>(start), length, residency.data()), 0) << std::strerror(errno);
  std::size_t count = 0;
  for (unsigned char page : residency) count += page & 1;
  return count;
}

TEST(MappedRange, ReadingOnePageOfAnUncachedFileReadsNoNeighbours) {
  // The build tree, not TMPDIR: a tmpfs keeps every page in memory.
  const char* build = std::getenv("TARVIX_BINARY_DIR");
  ASSERT_NE(build, nullptr);
  const std::string path = std::string(build) + "/mapped_range_test.bin";
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(descriptor, 0);
  unlink(path.c_str());
  const std::vector<char> page(kPage, 'x');
  for (std::size_t i = 0; i < kPages; ++i) {
    ASSERT_EQ(write(descriptor, page.data(), kPage), static_cast<ssize_t>(kPage));
  }
  ASSERT_EQ(fsync(descriptor), 0);
  ASSERT_EQ(posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);

  const auto view = Platform::map_file_range(descriptor, 0, kPages * kPage);
  close(descriptor);
  ASSERT_TRUE(view);
  const std::byte* bytes = view->bytes().data();
  if (resident_pages(bytes, kPages * kPage) != 0) GTEST_SKIP() << "the file system keeps the file cached";

  EXPECT_EQ(static_cast<char>(bytes[kPages / 2 * kPage + 100]), 'x');
  // Read-ahead around the fault would bring in 32 pages or more.
  EXPECT_LE(resident_pages(bytes, kPages * kPage), 4u);
}

}  // namespace
