// SPDX-License-Identifier: Apache-2.0
#pragma once
// Read-only views of part of an open file, mapped from the page cache: the
// bytes are read in place, nothing is copied, and pages come in only when
// they are touched. The views are for data read at a few scattered places
// (lookups in a table of contents): a touched page does not bring in its
// neighbours, nor, on Linux 6.7 and later, map the cached pages around it.
// Each view holds one descriptor while it lives where the kernel allows that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace Platform {

class FileView {
 public:
  virtual ~FileView() = default;
  virtual std::span<const std::byte> bytes() const noexcept = 0;
};

// The bytes [offset, offset + length) of the open file, or null when they
// cannot be mapped (length 0, a range past the file's end, a file that is
// not a regular one). The view stays valid after the descriptor is closed.
std::unique_ptr<FileView> map_file_range(int descriptor, std::uint64_t offset, std::size_t length);

}  // namespace Platform
