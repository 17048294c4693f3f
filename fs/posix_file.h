// SPDX-License-Identifier: Apache-2.0
#pragma once
// A disk file: one open file descriptor, owned and closed on destruction.

#include "fs/file_object.h"
#include "fs/mappable_file.h"

namespace Fs {

class posix_file : public rio_file, public mappable_file {
 public:
  // Takes ownership of the descriptor.
  explicit posix_file(int descriptor) noexcept : descriptor_(descriptor) {}
  ~posix_file() override;

  void read(void* buffer, std::uint32_t count, std::uint32_t& done) override;
  void write(const void* buffer, std::uint32_t count, std::uint32_t& done) override;
  void flush() override;
  std::uint64_t seek(std::uint64_t position) override;
  std::uint64_t seek_from_current(std::int64_t offset) override;
  std::uint64_t seek_from_end(std::int64_t offset) override;
  void set_end(std::uint64_t position) override;
  // Byte-range locks conflict between opens, also within this process.
  void lock_shared(std::uint64_t position, std::uint64_t length, bool wait) override;
  void lock_exclusive(std::uint64_t position, std::uint64_t length, bool wait) override;
  void unlock(std::uint64_t position, std::uint64_t length) override;
  std::unique_ptr<Platform::FileView> map(std::uint64_t offset, std::size_t length) override;
  bool is_running_executable() override;

  int descriptor() const { return descriptor_; }

 private:
  int descriptor_;
};

}  // namespace Fs
