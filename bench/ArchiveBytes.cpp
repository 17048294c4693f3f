// SPDX-License-Identifier: Apache-2.0
#include "bench/ArchiveBytes.h"

#include <zlib.h>

#include <fstream>
#include <iterator>

#include "resources/ZipRecords.h"

#ifndef TARVIX_BENCH_ARCHIVE
#error "TARVIX_BENCH_ARCHIVE names the resource archive the build packs"
#endif

namespace Bench {

namespace {

// Finds an entry the way a ZIP reader does: from the end record to the central directory, then
// through the matching record to the local header and the data behind it. The archive is loaded
// once and shared by all lookups, and plain_inflate decodes what raw_entry returns in a single
// zlib call.
const unsigned char* at(const std::string& bytes, std::size_t offset) {
  return reinterpret_cast<const unsigned char*>(bytes.data()) + offset;
}

}  // namespace

const std::string& archive_bytes() {
  // An unreadable file gives an empty string, which raw_entry answers with an empty entry.
  static const std::string bytes = [] {
    std::ifstream file(TARVIX_BENCH_ARCHIVE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// The packer writes no archive comment, so the end record closes the file.
RawEntry raw_entry(const std::string& name) {
  const std::string& bytes = archive_bytes();
  if (bytes.size() < Resources::Zip::kEndRecordSize) return {};
  const Resources::Zip::EndRecord end{at(bytes, bytes.size() - Resources::Zip::kEndRecordSize)};
  std::size_t offset = end.directory_offset();
  for (std::uint16_t index = 0; index < end.total_entries(); ++index) {
    const Resources::Zip::CentralRecord record{at(bytes, offset)};
    const std::string entry_name(bytes, offset + Resources::Zip::kCentralRecordSize, record.name_length());
    if (entry_name == name) {
      const Resources::Zip::LocalHeader local{at(bytes, record.local_header_offset())};
      // The name and extra lengths come from the local header because its extra field may differ
      // in length from the central record's.
      const std::size_t data = record.local_header_offset() + Resources::Zip::kLocalHeaderSize +
                               local.name_length() + local.extra_length();
      return {bytes.substr(data, record.compressed_size()), record.uncompressed_size(), record.method()};
    }
    offset += record.total_size();
  }
  return {};
}

bool plain_inflate(const std::string& compressed, unsigned char* out, std::uint32_t size) {
  z_stream stream{};
  // Negative window bits select raw deflate, since ZIP data has no zlib header or trailer.
  if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = out;
  stream.avail_out = size;
  const int status = inflate(&stream, Z_FINISH);
  inflateEnd(&stream);
  // A stream that ends early fails too: 90 bytes decoded into a size of 100 leave avail_out at 10.
  return status == Z_STREAM_END && stream.avail_out == 0;
}

}  // namespace Bench
