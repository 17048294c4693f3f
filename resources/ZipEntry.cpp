// SPDX-License-Identifier: Apache-2.0
#include "resources/ZipEntry.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "common/SiteTag.h"
#include "fs/mappable_file.h"
#include "messages/Messages.h"
#include "resources/ZipFile.h"
#include "resources/ZipRecords.h"

namespace Resources {

namespace {

// Delivers one archive entry as a stream of its uncompressed bytes. The constructor takes the
// entry's figures from the archive's central directory, and start() compares them with the local
// header, which also tells where the data begins. read() cuts each request to what is left, passes
// it to the stored or the deflated path and adds the delivered bytes to a running CRC-32. Position
// and counters belong to the entry, because the archive file underneath is shared. Once an error
// is set, later reads and rewinds do nothing.
constexpr std::uint32_t kUnit = 0x2E000023;
namespace Msg = TextFormat::Msg;

constexpr std::uint32_t kInputBufferSize = 32768;

Common::Error make_error(std::uint32_t site, std::uint32_t code, const char16_t* text) {
  return Common::Error(Common::site_tag(kUnit, site), code, text);
}

}  // namespace

// The raw-deflate stream and its input buffer; only deflated entries have one.
struct file_in_zip::inflater {
  z_stream stream{};
  unsigned char input[kInputBufferSize];
  // Set only after inflateInit2 has succeeded, so the destructor does not end a stream that zlib
  // never set up.
  bool ready = false;

  ~inflater() {
    if (ready) inflateEnd(&stream);
  }
};

file_in_zip::file_in_zip(const zip_file& archive, std::size_t record_offset) : archive_(archive) {
  const Zip::CentralRecord record{archive.record_at(record_offset)};
  method_ = record.method();
  expected_crc_ = record.crc();
  compressed_size_ = record.compressed_size();
  uncompressed_size_ = record.uncompressed_size();
  // The record counts this offset from the archive's own start, which need not be the start of the
  // file that holds it.
  local_header_offset_ = record.local_header_offset() + static_cast<std::uint64_t>(archive.archive_offset());

  if (method_ != Zip::kStored && method_ != Zip::kDeflated) {
    set_error(make_error(1, Fs::kNotSupported, Msg::kNotSupported));
    return;
  }
  // Stored data is its own uncompressed form: two different sizes mean the
  // record is damaged and neither can be trusted.
  if (method_ == Zip::kStored && compressed_size_ != uncompressed_size_) {
    set_error(make_error(10, Fs::kCorrupted, Msg::kFileCorrupted));
    return;
  }
  if (method_ == Zip::kDeflated) {
    inflater_.reset(new (std::nothrow) inflater);
    // Window bits -15: raw deflate data, no zlib header.
    if (!inflater_ || inflateInit2(&inflater_->stream, -MAX_WBITS) != Z_OK) {
      set_error(make_error(2, Fs::kOutOfMemory, Msg::kOutOfMemory));
      return;
    }
    inflater_->ready = true;
  }
  start();
}

file_in_zip::~file_in_zip() = default;

bool file_in_zip::check_local_header() {
  // A header that would lie outside the archive file is damage, found
  // without reading: a read past the end would leave the shared archive
  // file in an error state and break every other entry.
  const std::uint64_t archive_size = archive_.archive_size();
  // Compares by subtraction, after the first test has ruled out a negative difference, so a huge
  // offset cannot wrap a sum round into range.
  if (local_header_offset_ > archive_size || archive_size - local_header_offset_ < Zip::kLocalHeaderSize) {
    set_error(make_error(3, Fs::kCorrupted, Msg::kFileCorrupted));
    return false;
  }
  Fs::ri_file& file = archive_.archive_file();
  unsigned char bytes[Zip::kLocalHeaderSize];
  file.seek(local_header_offset_);
  Fs::read_exact(file, bytes, sizeof bytes);
  if (file.failed()) {
    set_read_error(4);
    return false;
  }
  const Zip::LocalHeader header{bytes};
  // With this flag the CRC and sizes follow the data, so the local header's copies are not
  // compared and the central directory's alone count.
  const bool sizes_follow = header.flags() & Zip::kDataDescriptorFlag;
  if (header.signature() != Zip::kLocalSignature || header.method() != method_ ||
      (!sizes_follow && (header.crc() != expected_crc_ || header.compressed_size() != compressed_size_ ||
                         header.uncompressed_size() != uncompressed_size_))) {
    set_error(make_error(5, Fs::kCorrupted, Msg::kFileCorrupted));
    return false;
  }
  // The lengths come from the local header, not the central record: the two may carry extra fields
  // of different length.
  data_position_ = local_header_offset_ + Zip::kLocalHeaderSize + header.name_length() + header.extra_length();
  return true;
}

void file_in_zip::start() {
  if (!check_local_header()) return;
  crc_ = 0;
  compressed_left_ = compressed_size_;
  uncompressed_left_ = uncompressed_size_;
  if (inflater_) {
    inflateReset(&inflater_->stream);
    // Drops input left over from an earlier pass. Without this, inflate would go on with bytes
    // from the old position instead of refilling from data_position_.
    inflater_->stream.avail_in = 0;
  }
}

void file_in_zip::rewind() {
  if (!failed()) start();
}

std::uint64_t file_in_zip::size() { return uncompressed_size_; }

std::unique_ptr<Platform::FileView> file_in_zip::map_stored() const {
  if (failed() || method_ != Zip::kStored) return nullptr;
  auto* file = dynamic_cast<Fs::mappable_file*>(&archive_.archive_file());
  if (file == nullptr) return nullptr;
  // Reads may have moved the position: the data starts where the bytes
  // read so far began.
  const std::uint64_t data_start = data_position_ - (compressed_size_ - compressed_left_);
  // With data at 1000 and 200 of 500 bytes read, the position is 1200 and 300 bytes are left: 1200
  // - (500 - 300) gives 1000 again.
  return file->map(data_start, uncompressed_size_);
}

bool file_in_zip::in_running_executable() const {
  auto* file = dynamic_cast<Fs::mappable_file*>(&archive_.archive_file());
  return file != nullptr && file->is_running_executable();
}

void file_in_zip::set_read_error(std::uint32_t site) {
  set_error(make_error(site, Fs::kReadError, Msg::kReadFailed).set_reason(archive_.archive_file().error()));
}

void file_in_zip::read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  // A request for no bytes returns before the end test, so it does not set off the CRC check.
  if (count == 0 || failed()) return;
  if (uncompressed_left_ == 0) {
    // Reached by the read after the last byte, so a caller that stops at exactly size() bytes does
    // not learn of a mismatch. An empty entry comes here on its first read, with crc_ still 0.
    if (crc_ != expected_crc_) set_error(make_error(6, Fs::kCorrupted, Msg::kFileCorrupted));
    return;
  }
  // Keeps uncompressed_left_ from wrapping below zero; count is at least 1 from here on.
  count = std::min(count, uncompressed_left_);
  auto* out = static_cast<unsigned char*>(buffer);
  if (method_ == Zip::kStored) {
    read_stored(out, count, done);
  } else {
    read_deflated(out, count, done);
  }
  // Bytes delivered before a failure still enter the CRC. When deflate data breaks off after some
  // output, the next read gets nothing and reports it.
  if (done > 0) {
    crc_ = static_cast<std::uint32_t>(crc32(crc_, out, done));
  } else if (!failed()) {
    // The data ended before the entry's size was reached.
    set_error(make_error(7, Fs::kCorrupted, Msg::kFileCorrupted));
  }
}

void file_in_zip::read_stored(unsigned char* buffer, std::uint32_t count, std::uint32_t& done) {
  Fs::ri_file& file = archive_.archive_file();
  file.seek(data_position_);
  std::uint32_t got = 0;
  file.read(buffer, std::min(count, compressed_left_), got);
  if (file.failed()) {
    set_read_error(8);
    return;
  }
  // A short read is fine: the counters follow what arrived. After a failed read none of them has
  // moved.
  done = got;
  data_position_ += got;
  compressed_left_ -= got;
  uncompressed_left_ -= got;
}

void file_in_zip::read_deflated(unsigned char* buffer, std::uint32_t count, std::uint32_t& done) {
  Fs::ri_file& file = archive_.archive_file();
  z_stream& stream = inflater_->stream;
  stream.next_out = buffer;
  stream.avail_out = count;
  int status = Z_OK;
  do {
    // Refills only once zlib has used up the buffer, which is overwritten in place. After a failed
    // read no second one is tried: inflate runs dry and the loop ends.
    if (stream.avail_in == 0 && compressed_left_ > 0 && !failed()) {
      file.seek(data_position_);
      std::uint32_t got = 0;
      file.read(inflater_->input, std::min(kInputBufferSize, compressed_left_), got);
      // Inflating goes on with what the stream already holds.
      if (file.failed()) set_read_error(9);
      compressed_left_ -= got;
      data_position_ += got;
      stream.next_in = inflater_->input;
      stream.avail_in = got;
    }
    // The end of the stream, damaged data or a lack of input all end the loop. The status is not
    // passed on; read() judges by the number of bytes produced.
    status = inflate(&stream, Z_SYNC_FLUSH);
  } while (status == Z_OK && stream.avail_out > 0);
  done = count - stream.avail_out;
  uncompressed_left_ -= done;
}

}  // namespace Resources
