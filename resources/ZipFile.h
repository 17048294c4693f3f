// SPDX-License-Identifier: Apache-2.0
#pragma once
// A ZIP archive read as one flat, read-only directory.
//
//   Resources::zip_file archive(file);            // file: an Fs::ri_file
//   std::unique_ptr<Fs::si_file> entry(archive.open_file(u"name", false));
//   if (!entry) report(archive.error());           // not found, damaged...
//   else if (entry->failed()) report(entry->error());
//
// The archive is found from the end of the file, so data in front of it (an
// executable) does not disturb it, and every stored offset is corrected by
// the distance between where the archive says its central directory lies and
// where it really lies. The central directory is read once; entries are read
// on demand, stored or raw-deflated.
//
// The archive file is not owned: it must stay open while the zip_file and
// anything opened from it live, and it must outlive them. Entries and
// iterators refer to their zip_file, which must outlive them too. Nothing
// throws; failures go to the state of the object called (the archive for
// construction, lookups and opens, the entry for reads):
//   0x40001 a read of the archive file failed      0x40006 out of memory
//   0x40002 the iteration has passed the last entry 0x40007 bad iterator or
//   0x4000d the archive or an entry is damaged              identifier
//   0x4000e unsupported compression method or call  0x40011 no such entry
// An archive without a valid end record, with more than one disk, with no
// entries or with more entries than its central directory can hold is a
// directory in which nothing can be found (0x4000d).

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fs/directory.h"

namespace Resources {

class zip_file : public Fs::si_dir {
 public:
  explicit zip_file(Fs::ri_file& archive);
  ~zip_file() override;

  Fs::si_file* open_file(const Fs::file_identifier& identifier) override;
  Fs::si_file* open_file(iterator& position) override;
  // share_all has no effect.
  Fs::si_file* open_file(const char16_t* name, bool share_all) override;
  // Archives have no sub-directories: not supported.
  Fs::i_dir* open_dir(const Fs::file_identifier& identifier) override;
  Fs::i_dir* open_dir(iterator& position) override;
  // Only "." is accepted: a second zip_file over the same archive file with
  // its own copy of the central directory. Names holding '/' are entry
  // names, not paths.
  Fs::i_dir* open_dir(const char16_t* name) override;
  // open_dir(".") and path left unchanged.
  Fs::i_dir* open_dir_of(const char16_t*& path) override;
  iterator* iterate_from(const Fs::file_identifier& identifier) override;
  iterator* find(const char16_t* name) override;
  iterator* iterate() override;
  int relation(Fs::i_dir* other) override;
  int compare_identifiers(const Fs::file_identifier& first, const Fs::file_identifier& second) override;

  // The correction added to every local-header offset: where the central
  // directory really starts minus where the end record says it starts.
  std::int64_t archive_offset() const noexcept { return offset_correction_; }

  // For entries and iterators of this archive.
  Fs::ri_file& archive_file() const noexcept { return archive_; }
  std::uint64_t archive_size() const noexcept { return archive_size_; }
  // The central-directory record at offset, or null when the record would
  // run past the end of the copy (or there is no copy).
  const unsigned char* record_at(std::size_t offset) const noexcept;
  std::uint16_t entry_count() const noexcept { return entry_count_; }

 private:
  struct copy_tag {};
  zip_file(const zip_file& source, copy_tag);
  void read_central_directory();
  // The position of the end record, or false with the state set.
  bool find_end_record(std::uint64_t& position);
  // A new entry for the record at offset; a null record (a bad iterator or
  // identifier) is 0x40007 with the caller's site.
  Fs::si_file* open_entry(const unsigned char* record, std::size_t offset, std::uint32_t site);
  // A new iterator at offset with count entries left (current included).
  iterator* iterator_at(std::size_t offset, std::uint32_t count, std::uint32_t site);

  Fs::ri_file& archive_;
  std::uint64_t archive_size_ = 0;
  std::int64_t offset_correction_ = 0;
  std::uint16_t entry_count_ = 0;
  std::uint32_t directory_size_ = 0;
  std::unique_ptr<unsigned char[]> directory_;
};

}  // namespace Resources
