// SPDX-License-Identifier: Apache-2.0
// A mapped range of a file brings in only the pages that are read: the
// Unicode data is looked up at a few places of a package of megabytes,
// which its check has just read whole, so all of it is cached.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// The pages of [start, start + length) present in this process's page
// tables: bit 63 of each page's entry in /proc/self/pagemap.
std::size_t mapped_pages(const void* start, std::size_t length) {
  const int pagemap = open("/proc/self/pagemap", O_RDONLY);
  EXPECT_GE(pagemap, 0) << std::strerror(errno);
  std::vector<std::uint64_t> entries((length + kPage - 1) / kPage);
  const auto first = reinterpret_cast<std::uintptr_t>(start) / kPage * sizeof(std::uint64_t);
  const auto wanted = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
  EXPECT_EQ(pread(pagemap, entries.data(), entries.size() * sizeof(std::uint64_t), static_cast<off_t>(first)), wanted);
  close(pagemap);
  std::size_t count = 0;
  for (std::uint64_t entry : entries) count += entry >> 63;
  return count;
}

// A file of kPages pages of 'x' in the build tree (a tmpfs keeps every page
// in memory), gone from the directory and from the page cache.
int uncached_file() {
  const char* build = std::getenv("TARVIX_BINARY_DIR");
  EXPECT_NE(build, nullptr);
  const std::string path = std::string(build ? build : ".") + "/mapped_range_test.bin";
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(descriptor, 0);
  unlink(path.c_str());
  const std::vector<char> page(kPage, 'x');
  for (std::size_t i = 0; i < kPages; ++i) {
    EXPECT_EQ(write(descriptor, page.data(), kPage), static_cast<ssize_t>(kPage));
  }
  EXPECT_EQ(fsync(descriptor), 0);
  EXPECT_EQ(posix_fadvise(descriptor, 0, 0, POSIX_FADV_DONTNEED), 0);
  return descriptor;
}

// Linux 6.7 and later can keep a mapping's faults to the faulting page.
bool kernel_resolves_write_protection_itself() {
  const auto descriptor = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | UFFD_USER_MODE_ONLY));
  if (descriptor < 0) return false;
  uffdio_api api{};
  api.api = UFFD_API;
  api.features = 1u << 15;
  const bool known = ioctl(descriptor, UFFDIO_API, &api) == 0;
  close(descriptor);
  return known;
}

TEST(MappedRange, ReadingOnePageOfAnUncachedFileReadsNoNeighbours) {
  const int descriptor = uncached_file();
  ASSERT_GE(descriptor, 0);
  const auto view = Platform::map_file_range(descriptor, 0, kPages * kPage);
  close(descriptor);
  ASSERT_TRUE(view);
  const std::byte* bytes = view->bytes().data();
  if (resident_pages(bytes, kPages * kPage) != 0) GTEST_SKIP() << "the file system keeps the file cached";

  EXPECT_EQ(static_cast<char>(bytes[kPages / 2 * kPage + 100]), 'x');
  // Read-ahead around the fault would bring in 32 pages or more.
  EXPECT_LE(resident_pages(bytes, kPages * kPage), 4u);
}

TEST(MappedRange, ReadingPagesOfAFileReadWholeMapsNoNeighbours) {
  if (!kernel_resolves_write_protection_itself()) GTEST_SKIP() << "this kernel maps the cached pages around a fault";
  const int descriptor = uncached_file();
  ASSERT_GE(descriptor, 0);
  const auto view = Platform::map_file_range(descriptor, 0, kPages * kPage);
  ASSERT_TRUE(view);
  // As the check of the Unicode data reads it: through the descriptor, in
  // 16 KiB blocks, which leaves every page cached.
  std::vector<char> block(16 * 1024);
  for (off_t at = 0; pread(descriptor, block.data(), block.size(), at) > 0; at += static_cast<off_t>(block.size())) {
  }
  close(descriptor);
  const std::byte* bytes = view->bytes().data();

  constexpr std::size_t kTouched = 25;
  for (std::size_t i = 0; i < kTouched; ++i) EXPECT_EQ(static_cast<char>(bytes[i * 40 * kPage + 100]), 'x');
  // Fault-around would map 16 pages or more around each.
  EXPECT_EQ(mapped_pages(bytes, kPages * kPage), kTouched);
}

}  // namespace
