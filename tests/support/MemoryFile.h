// SPDX-License-Identifier: Apache-2.0
#pragma once
// An input file over bytes held in memory, for feeding readers in tests. It
// can hand its bytes out in pieces, as a socket or an inflating stream does,
// and can break with a chosen error once a number of bytes has been read.

#include <algorithm>
#include <cstring>
#include <string>

#include "fs/file_object.h"

namespace TestSupport {

class MemoryFile : public Fs::ri_file {
 public:
  static constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
  static constexpr std::size_t kNoFailure = static_cast<std::size_t>(-1);

  // Reads deliver at most piece bytes; the first read at or beyond fail_at
  // (fail_at == size: the final empty read) sets failure instead.
  explicit MemoryFile(std::string bytes, std::size_t piece = kWhole, std::size_t fail_at = kNoFailure,
                      Common::Error failure = {})
      : bytes_(std::move(bytes)), piece_(piece), fail_at_(fail_at), failure_(std::move(failure)) {}

  void read(void* buffer, std::uint32_t count, std::uint32_t& done) override {
    done = 0;
    if (failed()) return;
    if (position_ >= fail_at_) {
      set_error(failure_);
      return;
    }
    const std::size_t limit = std::min(bytes_.size(), fail_at_);
    const std::size_t left = position_ < limit ? limit - position_ : 0;
    const std::size_t n = std::min({std::size_t{count}, piece_, left});
    if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    done = static_cast<std::uint32_t>(n);
  }
  std::uint64_t seek(std::uint64_t position) override { return position_ = position; }
  std::uint64_t seek_from_current(std::int64_t offset) override { return position_ += offset; }
  std::uint64_t seek_from_end(std::int64_t offset) override { return position_ = bytes_.size() + offset; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t fail_at_;
  Common::Error failure_;
  std::size_t position_ = 0;
};

}  // namespace TestSupport
