// SPDX-License-Identifier: Apache-2.0
// The ZIP reader over damaged archives: real archives made by Python's
// zipfile with single fields changed at known places, read from disk. Every
// case must end in its documented error and nothing worse: no crash, no
// hang, no allocation sized from a field that was not checked, and never
// more bytes than the entry declares.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "fs/path_resolver.h"
#include "fs/posix_dir.h"
#include "resources/ZipFile.h"
#include "tests/resources/ZipFixtures.h"
#include "tests/support/LittleEndian.h"

// The largest single request made while counting is on, so a test can show
// that nothing was sized from a damaged field.
namespace {
std::atomic<bool> counting{false};
std::atomic<std::size_t> largest_request{0};
}  // namespace

// These replacements take their memory from malloc, so free is their pair;
// g++ cannot see that through the replaced operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) {
    std::size_t seen = largest_request.load(std::memory_order_relaxed);
    while (size > seen && !largest_request.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// The non-throwing form too; the array forms and every delete come from
// tests/support/MallocPairedOperators.cpp.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

namespace {

using Resources::zip_file;

std::uint32_t le(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// Where the records of an undamaged archive lie.
struct layout {
  std::size_t end;
  std::vector<std::size_t> central;
  std::vector<std::size_t> local;

  explicit layout(const std::string& bytes) : end(bytes.rfind("PK\x05\x06")) {
    std::size_t record = end - le(bytes, end + 12, 4);
    for (std::uint32_t i = le(bytes, end + 10, 2); i > 0; --i) {
      central.push_back(record);
      local.push_back(le(bytes, record + 42, 4));
      record += 46 + le(bytes, record + 28, 2) + le(bytes, record + 30, 2) + le(bytes, record + 32, 2);
    }
  }
};

enum class record { end, central, local };

// One field of one record set to a value.
struct patch {
  record in;
  int entry;  // index in directory order; unused for the end record
  std::size_t field;
  int width;
  std::uint32_t value;
};

std::string damaged(std::string bytes, const std::vector<patch>& patches, std::size_t end_record_prefix) {
  const layout where(bytes);
  for (const patch& p : patches) {
    std::size_t at = p.field + (p.in == record::end       ? where.end
                                : p.in == record::central ? where.central.at(p.entry)
                                                          : where.local.at(p.entry));
    TestSupport::put_little_endian(bytes, at, p.value, p.width);
  }
  return end_record_prefix ? bytes.substr(where.end, end_record_prefix) : bytes;
}

// Field offsets of the records.
constexpr std::size_t kDisk = 4, kDirectoryDisk = 6;
constexpr std::size_t kEntriesOnDisk = 8, kTotalEntries = 10, kDirectorySize = 12, kDirectoryOffset = 16;
constexpr std::size_t kCentralCompressed = 20, kCentralUncompressed = 24, kCentralCrc = 16;
constexpr std::size_t kCentralExtraLength = 30, kCentralCommentLength = 32;
constexpr std::size_t kLocalFlags = 6, kLocalMethod = 8, kLocalCrc = 14, kLocalCompressed = 18,
                      kLocalUncompressed = 22, kLocalNameLength = 26;

// Entries of basic.zip in directory order.
constexpr int kHello = 0, kBig = 1, kUpper = 3, kBackslash = 4, kIcu = 5;
// Where the stored data of "back\slash" begins in its local record.
constexpr std::size_t kBackslashData = 30 + 10;
constexpr std::uint32_t kHelloSize = 13, kIcuSize = 19;

// Delivered bytes of a read that ended early: some, fewer than the size.
constexpr std::int64_t kFewer = -1;
// No entry is opened, or nothing of it is read.
constexpr std::int64_t kNone = -2;

struct walk_result {
  int entries = -1;
  std::uint32_t code = 0xDEAD;
};

walk_result walk(zip_file& zip) {
  std::unique_ptr<Fs::i_dir::iterator> position(zip.iterate());
  if (!position) return {0, zip.error().code()};
  int entries = 0;
  for (; !position->failed() && entries < 70000; position->next()) ++entries;
  return {entries, position->error().code()};
}

// Reads to the end into a buffer made beforehand, so only the reader
// allocates while counting; stops early once more than the size came.
std::uint64_t read_all(Fs::si_file& entry, std::vector<char>& buffer) {
  constexpr std::uint32_t kPiece = 4096;
  std::uint64_t total = 0;
  for (;;) {
    std::uint32_t done = 0xDEAD;
    entry.read(buffer.data() + total, kPiece, done);
    total += done;
    if (done == 0 || total > entry.size() || buffer.size() - total < kPiece) return total;
  }
}

TEST(ZipBadInput, DamageEndsInItsDocumentedError) {
  constexpr std::uint32_t ok = 0, corrupted = Fs::kCorrupted, end = Fs::kEndOfFile;
  struct row {
    int line;
    const char* fixture;
    std::vector<patch> damage;
    std::size_t end_record_prefix;  // nonzero: the file is only this much of the end record
    std::uint32_t archive_code;     // after construction
    int walked;                     // entries the iteration stands on
    std::uint32_t walk_code;        // the iteration's last state (the archive's when it gave none)
    const char16_t* entry;
    std::uint32_t open_code;     // the entry's state after opening
    std::int64_t delivered;      // bytes read before the end
    std::uint32_t read_code;     // the entry's state after the read that finds the end
  };
  const row rows[] = {
      // A file under 22 bytes: an end record cut short.
      {__LINE__, "basic.zip", {}, 21, corrupted, 0, corrupted, nullptr, 0, kNone, 0},
      // Directory offset plus size wraps past 32 bits to a value below the end record.
      {__LINE__, "basic.zip", {{record::end, 0, kDirectoryOffset, 4, 0xFFFFFF00}}, 0, corrupted, 0, corrupted,
       u"hello.txt", 0, kNone, 0},
      // A directory larger than everything before the end record.
      {__LINE__, "basic.zip", {{record::end, 0, kDirectoryOffset, 4, 0}, {record::end, 0, kDirectorySize, 4, 120085}},
       0, corrupted, 0, corrupted, u"hello.txt", 0, kNone, 0},
      {__LINE__, "basic.zip", {{record::end, 0, kDirectoryOffset, 4, 0}, {record::end, 0, kDirectorySize, 4, 0xFFFFFFFF}},
       0, corrupted, 0, corrupted, u"hello.txt", 0, kNone, 0},
      // 65535 entries cannot fit in a directory of 337 bytes.
      {__LINE__, "basic.zip",
       {{record::end, 0, kEntriesOnDisk, 2, 0xFFFF}, {record::end, 0, kTotalEntries, 2, 0xFFFF}}, 0, corrupted, 0,
       corrupted, u"hello.txt", 0, kNone, 0},
      // Seven entries would fit in the bytes of six: the walk runs out of records.
      {__LINE__, "basic.zip", {{record::end, 0, kEntriesOnDisk, 2, 7}, {record::end, 0, kTotalEntries, 2, 7}}, 0, ok,
       6, corrupted, u"icudt38l.dat", ok, kIcuSize, ok},
      // A count lower than the records: the walk ends early and the last entry is not there.
      {__LINE__, "basic.zip", {{record::end, 0, kEntriesOnDisk, 2, 5}, {record::end, 0, kTotalEntries, 2, 5}}, 0, ok,
       5, end, u"UPPER.TXT", ok, 5, ok},
      {__LINE__, "basic.zip", {{record::end, 0, kEntriesOnDisk, 2, 5}, {record::end, 0, kTotalEntries, 2, 5}}, 0, ok,
       5, end, u"icudt38l.dat", end, kNone, 0},
      // A second disk, or a directory said to lie on one.
      {__LINE__, "basic.zip", {{record::end, 0, kDisk, 2, 1}}, 0, corrupted, 0, corrupted, u"hello.txt", 0, kNone, 0},
      {__LINE__, "basic.zip", {{record::end, 0, kDirectoryDisk, 2, 1}}, 0, corrupted, 0, corrupted, u"hello.txt", 0,
       kNone, 0},
      // An end signature in entry data shortly before the real record: the
      // search from the end finds the real one first.
      {__LINE__, "basic.zip", {{record::local, kBackslash, kBackslashData, 4, 0x06054b50}}, 0, ok, 6, end,
       u"icudt38l.dat", ok, kIcuSize, ok},
      // Entries on this disk differ from the total.
      {__LINE__, "basic.zip", {{record::end, 0, kEntriesOnDisk, 2, 5}}, 0, corrupted, 0, corrupted, u"hello.txt", 0,
       kNone, 0},
      // Extra and comment lengths running past the directory.
      {__LINE__, "basic.zip", {{record::central, kUpper, kCentralExtraLength, 2, 0xFFFF}}, 0, ok, 3, corrupted,
       u"hello.txt", ok, kHelloSize, ok},
      {__LINE__, "basic.zip", {{record::central, kHello, kCentralCommentLength, 2, 400}}, 0, ok, 0, corrupted,
       u"hello.txt", corrupted, kNone, 0},
      // Local headers that disagree with the directory.
      {__LINE__, "basic.zip", {{record::local, kHello, kLocalMethod, 2, 8}}, 0, ok, 6, end, u"hello.txt", corrupted,
       kNone, 0},
      {__LINE__, "basic.zip", {{record::local, kHello, kLocalCompressed, 4, 14}}, 0, ok, 6, end, u"hello.txt",
       corrupted, kNone, 0},
      {__LINE__, "basic.zip", {{record::local, kBig, kLocalUncompressed, 4, 280395}}, 0, ok, 6, end, u"data/big.bin",
       corrupted, kNone, 0},
      // A local name running past the end of the file: the data is not there.
      {__LINE__, "basic.zip", {{record::local, kUpper, kLocalNameLength, 2, 0xFFFF}}, 0, ok, 6, end, u"UPPER.TXT", ok,
       0, corrupted},
      {__LINE__, "basic.zip", {{record::local, kIcu, kLocalNameLength, 2, 0xFFFF}}, 0, ok, 6, end, u"icudt38l.dat",
       ok, 0, corrupted},
      // The data-descriptor flag excuses zero local sizes and CRC, nothing else.
      {__LINE__, "basic.zip",
       {{record::local, kHello, kLocalFlags, 2, 8},
        {record::local, kHello, kLocalCrc, 4, 0},
        {record::local, kHello, kLocalCompressed, 4, 0},
        {record::local, kHello, kLocalUncompressed, 4, 0}},
       0, ok, 6, end, u"hello.txt", ok, kHelloSize, ok},
      {__LINE__, "data_descriptor.zip", {{record::local, 0, kLocalFlags, 2, 0}}, 0, ok, 1, end, u"hello.txt",
       corrupted, kNone, 0},
      {__LINE__, "data_descriptor.zip", {{record::local, 0, kLocalMethod, 2, 0}}, 0, ok, 1, end, u"hello.txt",
       corrupted, kNone, 0},
      {__LINE__, "data_descriptor.zip", {{record::central, 0, kCentralUncompressed, 4, kHelloSize + 1}}, 0, ok, 1, end,
       u"hello.txt", ok, kHelloSize, corrupted},
      // A stored entry whose two sizes differ, either way round.
      {__LINE__, "basic.zip",
       {{record::central, kHello, kCentralCompressed, 4, 5}, {record::local, kHello, kLocalCompressed, 4, 5}}, 0, ok,
       6, end, u"hello.txt", corrupted, kNone, 0},
      {__LINE__, "basic.zip",
       {{record::central, kHello, kCentralCompressed, 4, 20}, {record::local, kHello, kLocalCompressed, 4, 20}}, 0,
       ok, 6, end, u"hello.txt", corrupted, kNone, 0},
      // A deflate stream that ends early: cut input, or an end before the declared size.
      {__LINE__, "basic.zip",
       {{record::central, kBig, kCentralCompressed, 4, 1000}, {record::local, kBig, kLocalCompressed, 4, 1000}}, 0,
       ok, 6, end, u"data/big.bin", ok, kFewer, corrupted},
      {__LINE__, "basic.zip",
       {{record::central, kIcu, kCentralUncompressed, 4, 40}, {record::local, kIcu, kLocalUncompressed, 4, 40}}, 0,
       ok, 6, end, u"icudt38l.dat", ok, kIcuSize, corrupted},
      // More output than declared: the read stops at the declared size, then the CRC decides.
      {__LINE__, "basic.zip",
       {{record::central, kIcu, kCentralUncompressed, 4, 10}, {record::local, kIcu, kLocalUncompressed, 4, 10}}, 0,
       ok, 6, end, u"icudt38l.dat", ok, 10, corrupted},
      {__LINE__, "basic.zip",
       {{record::central, kIcu, kCentralUncompressed, 4, 10},
        {record::local, kIcu, kLocalUncompressed, 4, 10},
        {record::central, kIcu, kCentralCrc, 4, 0x7d27afd0},  // CRC-32 of "not really"
        {record::local, kIcu, kLocalCrc, 4, 0x7d27afd0}},
       0, ok, 6, end, u"icudt38l.dat", ok, 10, ok},
      {__LINE__, "basic.zip",
       {{record::central, kBig, kCentralUncompressed, 4, 1000}, {record::local, kBig, kLocalUncompressed, 4, 1000}},
       0, ok, 6, end, u"data/big.bin", ok, 1000, corrupted},
  };
  Fs::posix_dir fixtures(Fs::widen_path(ZipTest::fixture_directory()));
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    const std::string bytes = damaged(ZipTest::fixture(r.fixture), r.damage, r.end_record_prefix);
    const std::string name = "damaged_" + std::to_string(r.line) + ".zip";
    std::ofstream(ZipTest::fixture_directory() + name, std::ios::binary) << bytes;
    std::unique_ptr<Fs::ri_file> file(fixtures.open_file(Fs::widen_path(name).c_str(), false));
    ASSERT_TRUE(file);
    std::vector<char> buffer(std::max<std::size_t>(bytes.size(), 1) * 4 + 300000);

    largest_request = 0;
    counting = true;
    zip_file zip(*file);
    const std::uint32_t archive_code = zip.error().code();
    const walk_result walked = walk(zip);
    std::unique_ptr<Fs::si_file> entry(r.entry ? zip.open_file(r.entry, false) : nullptr);
    const std::uint32_t open_code = entry ? entry->error().code() : zip.error().code();
    const std::uint64_t delivered = entry && !entry->failed() ? read_all(*entry, buffer) : 0;
    counting = false;

    EXPECT_EQ(archive_code, r.archive_code);
    EXPECT_EQ(walked.entries, r.walked);
    EXPECT_EQ(walked.code, r.walk_code);
    // The directory copy is the largest thing the reader may size from the
    // archive, and it is never larger than the file.
    EXPECT_LE(largest_request.load(), std::max<std::size_t>(bytes.size(), 64 * 1024));
    if (!r.entry) continue;
    if (archive_code != ok) {
      EXPECT_FALSE(entry);
      EXPECT_EQ(open_code, corrupted);
      continue;
    }
    EXPECT_EQ(open_code, r.open_code);
    if (r.delivered == kNone) continue;
    ASSERT_TRUE(entry);
    EXPECT_LE(delivered, entry->size());
    if (r.delivered == kFewer) {
      EXPECT_GT(delivered, 0u);
      EXPECT_LT(delivered, entry->size());
    } else {
      EXPECT_EQ(delivered, static_cast<std::uint64_t>(r.delivered));
    }
    EXPECT_EQ(entry->error().code(), r.read_code);
  }
}

}  // namespace
