// SPDX-License-Identifier: Apache-2.0
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

class MappedView final : public FileView {
 public:
  MappedView(void* mapping, std::size_t mapped, const std::byte* first, std::size_t length)
      : mapping_(mapping), mapped_(mapped), bytes_(first, length) {}
  ~MappedView() override { munmap(mapping_, mapped_); }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  std::span<const std::byte> bytes() const noexcept override { return bytes_; }

 private:
  void* mapping_;
  std::size_t mapped_;
  std::span<const std::byte> bytes_;
};

}  // namespace

std::unique_ptr<FileView> map_file_range(int descriptor, std::uint64_t offset, std::size_t length) {
  struct stat status {};
  if (length == 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
  const auto file_size = static_cast<std::uint64_t>(status.st_size);
  if (offset > file_size || file_size - offset < length) return nullptr;
  // mmap starts at a page boundary; the view begins inside the first page.
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset - offset % page;
  const std::size_t lead = static_cast<std::size_t>(offset - start);
  void* mapping = mmap(nullptr, lead + length, PROT_READ, MAP_PRIVATE, descriptor, static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return nullptr;
  // Without this the first fault reads ahead up to the disk's readahead size
  // (megabytes) and maps all of it into the process, where a lookup needs a
  // few pages. It is advice: a kernel that ignores it only maps more.
  madvise(mapping, lead + length, MADV_RANDOM);
  // Reads of the file through the descriptor (a check of the mapped bytes)
  // would otherwise read ahead into large page-cache folios, and a fault
  // maps a cached folio whole.
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
  return std::make_unique<MappedView>(mapping, lead + length, static_cast<const std::byte*>(mapping) + lead, length);
}

}  // namespace Platform
