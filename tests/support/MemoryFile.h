#pragma once
// An input file over bytes held in memory, for feeding readers in tests.

#include <algorithm>
#include <cstring>
#include <string>

#include "fs/file_object.h"

namespace TestSupport {

class MemoryFile : public Fs::ri_file {
 public:
  explicit MemoryFile(std::string bytes) : bytes_(std::move(bytes)) {}

  void read(void* buffer, std::uint32_t count, std::uint32_t& done) override {
    done = 0;
    if (failed()) return;
    std::size_t n = std::min<std::size_t>(count, bytes_.size() - std::min(position_, bytes_.size()));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    done = static_cast<std::uint32_t>(n);
  }
  std::uint64_t seek(std::uint64_t position) override { return position_ = position; }
  std::uint64_t seek_from_current(std::int64_t offset) override { return position_ += offset; }
  std::uint64_t seek_from_end(std::int64_t offset) override { return position_ = bytes_.size() + offset; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

}  // namespace TestSupport
