// SPDX-License-Identifier: Apache-2.0
#pragma once
// One entry of a zip_file, read as a sized stream of its uncompressed bytes.
//
// Stored entries are read straight into the caller's buffer; deflated ones
// through zlib with a 32768-byte input buffer. The read that finds the end
// compares the CRC-32 of everything delivered with the central directory's
// and reports a mismatch as 0x4000d, so a consumer that reads to the end
// (Fs::copy does) learns of damaged data. Each read seeks the shared archive
// file to the entry's own position, so entries of one archive can be read
// alternately.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "fs/file_object.h"
#include "platform/FileMapping.h"

namespace Resources {

class zip_file;

class file_in_zip : public Fs::si_file {
 public:
  // Opens the entry whose central-directory record lies at record_offset in
  // the archive's copy. The object exists even when opening failed
  // (unsupported method 0x4000e, damaged local header or a stored entry
  // whose two sizes differ 0x4000d, read error 0x40001, no memory 0x40006):
  // test failed().
  file_in_zip(const zip_file& archive, std::size_t record_offset);
  ~file_in_zip() override;

  void read(void* buffer, std::uint32_t count, std::uint32_t& done) override;
  // Starts the entry over: local header checked again, position, counters,
  // CRC and inflate state reset. Does nothing once the state holds an error.
  void rewind() override;
  // The uncompressed size from the central directory.
  std::uint64_t size() override;
  // A stored entry's bytes mapped read-only from the archive file, so they
  // are read in place; null for a deflated or empty entry, an entry whose
  // state holds an error, or an archive file that cannot be mapped. The
  // CRC-32 is not checked here: reading the entry to its end
  // (Fs::read_to_end) checks it by copying from the page cache, without
  // bringing the mapped pages into the process.
  std::unique_ptr<Platform::FileView> map_stored() const;
  // Whether the archive file is the running executable (see
  // Fs::mappable_file).
  bool in_running_executable() const;

 private:
  struct inflater;

  void start();
  bool check_local_header();
  void read_stored(unsigned char* buffer, std::uint32_t count, std::uint32_t& done);
  void read_deflated(unsigned char* buffer, std::uint32_t count, std::uint32_t& done);
  void set_read_error(std::uint32_t site);

  const zip_file& archive_;
  std::uint16_t method_;
  std::uint32_t expected_crc_;
  std::uint32_t compressed_size_;
  std::uint32_t uncompressed_size_;
  std::uint64_t local_header_offset_;
  std::uint64_t data_position_ = 0;
  std::uint32_t crc_ = 0;
  std::uint32_t compressed_left_ = 0;
  std::uint32_t uncompressed_left_ = 0;
  std::unique_ptr<inflater> inflater_;
};

}  // namespace Resources
