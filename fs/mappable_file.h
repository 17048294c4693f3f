// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file whose bytes can be read in place: a part of it mapped read-only
// instead of copied by reads.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/FileMapping.h"

namespace Fs {

class mappable_file {
 public:
  virtual ~mappable_file() = default;
  // The bytes [offset, offset + length) mapped read-only, or null when they
  // cannot be mapped. The view outlives the file object.
  virtual std::unique_ptr<Platform::FileView> map(std::uint64_t offset, std::size_t length) = 0;
  // Whether this is the running executable, the one file whose mapping no
  // one can cut short: a read of a page past the end of a file truncated
  // while it is mapped kills the process (SIGBUS).
  virtual bool is_running_executable() = 0;
};

}  // namespace Fs
