// SPDX-License-Identifier: Apache-2.0
#pragma once
// The resource archive the build packs, held in memory, and the raw bytes of
// one of its entries, so that the ZIP reader and a plain zlib inflate can be
// timed on the same data without the disk in between.

#include <cstdint>
#include <string>

namespace Bench {

struct RawEntry {
  std::string compressed;  // the entry's data as stored in the archive
  std::uint32_t uncompressed_size = 0;
  std::uint16_t method = 0;
};

// The archive file the build packs (TARVIX_BENCH_ARCHIVE), read once.
const std::string& archive_bytes();

// The named entry of that archive; empty when it is missing.
RawEntry raw_entry(const std::string& name);

// Inflates raw-deflate data into out (sized to the entry); false on damage.
bool plain_inflate(const std::string& compressed, unsigned char* out, std::uint32_t size);

}  // namespace Bench
