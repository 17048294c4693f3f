// SPDX-License-Identifier: Apache-2.0
#pragma once
// Cursor over the entries of a zip_file, and the token that designates one
// entry so it can be reopened without its name. Both name an entry by its
// place in the central directory and the number of entries from it to the
// last, so they are valid for every zip_file opened as "." of the same one.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fs/directory.h"

namespace Resources {

class zip_file;

class zip_identifier : public Fs::file_identifier {
 public:
  zip_identifier(std::size_t record_offset, std::uint32_t count) noexcept
      : record_offset_(record_offset), count_(count) {}
  zip_identifier* clone() const override;

  std::size_t record_offset() const noexcept { return record_offset_; }
  std::uint32_t count() const noexcept { return count_; }
  bool operator==(const zip_identifier& other) const noexcept {
    return record_offset_ == other.record_offset_ && count_ == other.count_;
  }

 private:
  std::size_t record_offset_;
  std::uint32_t count_;
};

class zip_iterator : public Fs::i_dir::iterator {
 public:
  // Stands on the record at offset, which the archive has checked.
  zip_iterator(const zip_file& archive, std::size_t record_offset, std::uint32_t count);

  // Past the last entry: 0x40002; onto a record that runs past the end of
  // the central directory: 0x4000d.
  void next() override;
  Fs::file_identifier* identifier() override;
  // The entry's name bytes, each widened to one UTF-16 unit.
  const char16_t* name() override;
  // Uncompressed size.
  std::uint64_t size() override;
  // Compressed size.
  std::uint64_t stored_size() override;

  const zip_file& archive() const noexcept { return archive_; }
  std::size_t record_offset() const noexcept { return record_offset_; }

 private:
  void load_name();

  const zip_file& archive_;
  std::size_t record_offset_;
  std::uint32_t count_;
  std::u16string name_;
};

}  // namespace Resources
