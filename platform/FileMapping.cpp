// SPDX-License-Identifier: Apache-2.0
#include "platform/FileMapping.h"

#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace Platform {

namespace {

// Linux 6.7; the system's headers may be older than the kernel.
constexpr std::uint64_t kWriteProtectAsync = 1u << 15;

// A read fault on a file mapping also maps the cached pages around the
// faulting one (fault-around, 64 KiB or a whole large folio), and a check
// that reads the range through the descriptor leaves all of it cached: a
// few dozen lookups would map a megabyte and more. The kernel does no
// fault-around in a range registered for userfaultfd's write protection;
// in its asynchronous form the kernel itself resolves the write faults,
// and a read-only mapping has none. The returned descriptor keeps the
// registration while the mapping lives; -1 where the kernel or a system
// call filter refuses, and then more is mapped, nothing else changes.
int without_fault_around(void* mapping, std::size_t mapped) {
  const auto descriptor = static_cast<int>(syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK | UFFD_USER_MODE_ONLY));
  if (descriptor < 0) return -1;
  uffdio_api api{};
  api.api = UFFD_API;
  api.features = kWriteProtectAsync;
  uffdio_register range{};
  range.range.start = reinterpret_cast<std::uintptr_t>(mapping);
  range.range.len = mapped;
  range.mode = UFFDIO_REGISTER_MODE_WP;
  if (ioctl(descriptor, UFFDIO_API, &api) != 0 || ioctl(descriptor, UFFDIO_REGISTER, &range) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

class MappedView final : public FileView {
 public:
  MappedView(void* mapping, std::size_t mapped, const std::byte* first, std::size_t length)
      : mapping_(mapping), mapped_(mapped), bytes_(first, length), registration_(without_fault_around(mapping, mapped)) {}
  ~MappedView() override {
    munmap(mapping_, mapped_);
    if (registration_ >= 0) close(registration_);
  }
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;

  std::span<const std::byte> bytes() const noexcept override { return bytes_; }

 private:
  void* mapping_;
  std::size_t mapped_;
  std::span<const std::byte> bytes_;
  int registration_;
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
  // Whole pages, as the registration against fault-around wants them.
  const std::size_t mapped = static_cast<std::size_t>((lead + length + page - 1) / page * page);
  void* mapping = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, descriptor, static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return nullptr;
  // Without this the first fault reads ahead up to the disk's readahead size
  // (megabytes) and maps all of it into the process, where a lookup needs a
  // few pages. It is advice: a kernel that ignores it only maps more.
  madvise(mapping, mapped, MADV_RANDOM);
  // Reads of the file through the descriptor (a check of the mapped bytes)
  // would otherwise read ahead into large page-cache folios, and a fault
  // maps a cached folio whole.
  posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
  return std::make_unique<MappedView>(mapping, mapped, static_cast<const std::byte*>(mapping) + lead, length);
}

}  // namespace Platform
