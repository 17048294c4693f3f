// SPDX-License-Identifier: Apache-2.0
// The ZIP reader over archives made by Python's zipfile, some of them
// damaged on purpose afterwards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Widen.h"
#include "fs/posix_dir.h"
#include "resources/ZipEntry.h"
#include "resources/ZipFile.h"
#include "tests/resources/ZipFixtures.h"
#include "tests/support/MemoryFile.h"

namespace {

using Resources::zip_file;
using ZipTest::fixture;

// Reads archives built from fixture bytes, mostly held in memory, and compares entry contents and
// error codes with payloads stored separately. Errors live in the object they concern: the archive
// holds those of its directory and of lookups, while an entry that was found but cannot be read
// holds its own. A lookup therefore gives null for a missing name and an entry with an error for a
// damaged one. The returned pointers are owned by the caller, so the tests wrap them at once.
// Table rows carry their line number, which SCOPED_TRACE adds to a failure message.
struct read_result {
  std::string bytes;
  std::uint32_t code = 0xDEAD;
};

// Reads the entry to its end in pieces of the given size, including the
// final read that delivers nothing.
read_result read_all(Fs::i_file& file, std::uint32_t piece) {
  read_result result;
  std::vector<char> buffer(piece);
  for (;;) {
    // The loop ends only at a count of 0 and this value is not 0, so the reader has to set the
    // count on each call, failed ones included.
    std::uint32_t done = 0xDEAD;
    file.read(buffer.data(), piece, done);
    result.bytes.append(buffer.data(), done);
    if (done == 0) break;
  }
  // Taken after the final empty read, because a checksum mismatch shows only there. A failed read
  // also delivers nothing, so this code is what tells an error from a plain end.
  result.code = file.error().code();
  return result;
}

std::uint32_t code_of(const Fs::file_object& object) { return object.error().code(); }

// An archive over one fixture, held in memory.
class archive {
 public:
  explicit archive(const std::string& name) : file_(fixture(name)), zip_(file_) {}
  zip_file& zip() { return zip_; }
  // The entry goes on reading from file_ after it is opened, so the archive object has to outlive
  // it.
  std::unique_ptr<Fs::si_file> open(const char16_t* name) { return std::unique_ptr<Fs::si_file>(zip_.open_file(name, false)); }

 private:
  // Declared before zip_, whose constructor already reads from it. Members are built in this order
  // and destroyed in reverse.
  TestSupport::MemoryFile file_;
  zip_file zip_;
};

TEST(ZipFile, FindsTheArchiveWhereverItLies) {
  struct row {
    int line;
    const char* fixture;
    bool offset_corrected;
  };
  const row rows[] = {
      {__LINE__, "basic.zip", false},
      {__LINE__, "appended_relative.bin", true},   // offsets count from the archive's start
      {__LINE__, "appended_absolute.bin", false},  // offsets count from the file's start
      {__LINE__, "comment_65513.zip", false},      // end record 65535 bytes before the end
  };
  const std::string hello = fixture("payload_hello.bin");
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    archive a(r.fixture);
    EXPECT_EQ(code_of(a.zip()), 0u);
    // Only the presence of a correction is checked, not its size. Offsets that count from the
    // file's start need none, so it stays 0 for them.
    EXPECT_EQ(a.zip().archive_offset() != 0, r.offset_corrected);
    auto entry = a.open(u"hello.txt");
    ASSERT_TRUE(entry);
    EXPECT_EQ(read_all(*entry, 4096).bytes, hello);
    EXPECT_EQ(code_of(*entry), 0u);
  }
}

// The end record has 22 fixed bytes before its comment. A comment of 65513 bytes puts its start
// 65535 bytes before the end, where the test above still finds it; one byte more makes 65536,
// which is out of reach.
TEST(ZipFile, ArchivesThatCannotBeReadAreCorrupted) {
  struct row {
    int line;
    const char* fixture;
  };
  const row rows[] = {
      {__LINE__, "comment_65514.zip"},  // end record 65536 bytes before the end
      {__LINE__, "size_23.bin"},
      {__LINE__, "no_entries.zip"},
      {__LINE__, "disk_1.zip"},
      {__LINE__, "payload_big.bin"},  // no end record at all
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    archive a(r.fixture);
    EXPECT_EQ(code_of(a.zip()), Fs::kCorrupted);
    EXPECT_FALSE(a.open(u"hello.txt"));
    // The failed lookup must not replace the archive's first error with kEndOfFile, the code for a
    // name that is not there.
    EXPECT_EQ(code_of(a.zip()), Fs::kCorrupted);
    EXPECT_EQ(std::unique_ptr<Fs::i_dir::iterator>(a.zip().iterate()), nullptr);
  }
}

// The constructor reports the failure through the object's error, so even an archive over no bytes
// can be asked for its code.
TEST(ZipFile, EmptyFileIsCorrupted) {
  TestSupport::MemoryFile empty("");
  zip_file zip(empty);
  EXPECT_EQ(code_of(zip), Fs::kCorrupted);
}

// A backslash in the name asked for matches a slash in the stored name. An entry stored with a
// real backslash is thus out of reach of a lookup in either spelling and shows up only when
// iterating.
TEST(ZipFile, NamesMatchWithoutCaseAndWithBackslashes) {
  struct row {
    int line;
    const char16_t* name;
    const char16_t* entry;  // null: not found
  };
  const row rows[] = {
      {__LINE__, u"hello.txt", u"hello.txt"},
      {__LINE__, u"HELLO.TXT", u"hello.txt"},
      {__LINE__, u"upper.txt", u"UPPER.TXT"},
      {__LINE__, u"ICUDT38L.DAT", u"icudt38l.dat"},
      {__LINE__, u"data\\big.bin", u"data/big.bin"},
      {__LINE__, u"DATA/BIG.BIN", u"data/big.bin"},
      {__LINE__, u"hello.tx", nullptr},
      {__LINE__, u"hello.txtx", nullptr},
      {__LINE__, u"", nullptr},
      {__LINE__, u"big.bin", nullptr},  // one flat directory: no path lookup
      // A backslash stored in an entry name never matches.
      {__LINE__, u"back\\slash", nullptr},
      {__LINE__, u"back/slash", nullptr},
  };
  archive a("basic.zip");
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    std::unique_ptr<Fs::i_dir::iterator> found(a.zip().find(r.name));
    if (!r.entry) {
      EXPECT_FALSE(found);
      // The walk went through the whole directory without a match. A damaged directory would leave
      // kCorrupted here instead.
      EXPECT_EQ(code_of(a.zip()), Fs::kEndOfFile);
      continue;
    }
    ASSERT_TRUE(found);
    // The iterator gives the name as stored, not as asked for: looking up upper.txt yields
    // UPPER.TXT.
    EXPECT_EQ(std::u16string(found->name()), r.entry);
    EXPECT_EQ(code_of(a.zip()), 0u);
  }
}

TEST(ZipFile, DeflatedEntryReadsTheSameInAnyPieceSize) {
  const std::string expected = fixture("payload_big.bin");
  // Small pieces make the reader stop and resume in the middle of the deflated data. Each size
  // gets a new archive, so nothing carries over from the pass before.
  for (std::uint32_t piece : {1u, 7u, 32768u, 1u << 20}) {
    SCOPED_TRACE(piece);
    archive a("basic.zip");
    auto entry = a.open(u"data/big.bin");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->size(), expected.size());
    read_result result = read_all(*entry, piece);
    EXPECT_EQ(result.code, 0u);
    // EXPECT_EQ would print both payloads on a mismatch.
    EXPECT_TRUE(result.bytes == expected);
  }
}

// Casting to a reference throws std::bad_cast if the entry is of another type. The text for a
// missing view keeps that case apart from a view of no bytes, and the bytes are copied out before
// the view is destroyed.
std::string mapped_bytes(const Fs::si_file& entry) {
  const auto view = dynamic_cast<const Resources::file_in_zip&>(entry).map_stored();
  if (!view) return "not mapped";
  return std::string(reinterpret_cast<const char*>(view->bytes().data()), view->bytes().size());
}

TEST(ZipFile, StoredEntriesMapInPlaceFromAnArchiveOnDisk) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  const std::u16string path = Common::widen(ZipTest::fixture_directory() + "appended_relative.bin");
  std::unique_ptr<Fs::ri_file> file(start->open_file(path.c_str(), false));
  ASSERT_TRUE(file && !file->failed());
  // Offsets in this archive need correcting, so a mapping has to apply the same correction as a
  // read to land on the entry's bytes.
  zip_file zip(*file);
  struct row {
    int line;
    const char16_t* name;
    std::uint32_t read_before;  // bytes read before mapping
    bool mapped;
  };
  // Only stored entries with content can be mapped: data/big.bin is deflated, so its bytes in the
  // file are not its contents, and empty.txt has nothing to map.
  const row rows[] = {
      {__LINE__, u"hello.txt", 0, true},
      {__LINE__, u"hello.txt", 3, true},
      {__LINE__, u"UPPER.TXT", 0, true},
      {__LINE__, u"data/big.bin", 0, false},
      {__LINE__, u"empty.txt", 0, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    std::unique_ptr<Fs::si_file> entry(zip.open_file(r.name, false));
    ASSERT_TRUE(entry && !entry->failed());
    const std::string whole = read_all(*entry, 4096).bytes;
    // After the full read the entry starts over and advances by read_before bytes. The mapping
    // must ignore that position: with 3 bytes read it still begins at byte 0 and covers the whole
    // entry.
    entry->rewind();
    std::string start_bytes(r.read_before, '\0');
    Fs::read_exact(*entry, start_bytes.data(), r.read_before);
    EXPECT_EQ(mapped_bytes(*entry), r.mapped ? whole : "not mapped");
  }
  // An archive in memory has no file to map.
  archive in_memory("appended_relative.bin");
  // The opened entry is a temporary that lives to the end of this statement, long enough for the
  // mapping call.
  EXPECT_EQ(mapped_bytes(*in_memory.open(u"hello.txt")), "not mapped");
}

// Both entries read through one archive file with a single position, so each has to find its own
// place again before a read.
TEST(ZipFile, EntriesOfOneArchiveReadAlternately) {
  archive a("appended_relative.bin");
  auto big = a.open(u"data/big.bin");
  auto hello = a.open(u"hello.txt");
  ASSERT_TRUE(big && hello);
  std::string big_bytes, hello_bytes;
  char buffer[5];
  for (;;) {
    std::uint32_t from_big = 0, from_hello = 0;
    big->read(buffer, sizeof buffer, from_big);
    big_bytes.append(buffer, from_big);
    hello->read(buffer, 1, from_hello);
    hello_bytes.append(buffer, from_hello);
    // Both must be at their end in the same round. Whichever finishes first is read again in the
    // later rounds and has to keep delivering 0 bytes without an error.
    if (from_big == 0 && from_hello == 0) break;
  }
  EXPECT_EQ(code_of(*big), 0u);
  EXPECT_EQ(code_of(*hello), 0u);
  EXPECT_TRUE(big_bytes == fixture("payload_big.bin"));
  EXPECT_EQ(hello_bytes, fixture("payload_hello.bin"));
}

TEST(ZipFile, EmptyEntryEndsAtOnce) {
  archive a("basic.zip");
  auto entry = a.open(u"empty.txt");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->size(), 0u);
  // The very first read is also the one that finds the end and checks the data, and it must not
  // take an empty entry for a damaged one.
  read_result result = read_all(*entry, 10);
  EXPECT_EQ(result.bytes, "");
  EXPECT_EQ(result.code, 0u);
}

TEST(ZipFile, AlteredDataIsReportedOnTheReadThatFindsTheEnd) {
  archive a("altered.zip");
  auto entry = a.open(u"hello.txt");
  ASSERT_TRUE(entry);
  ASSERT_FALSE(entry->failed());
  const std::uint64_t size = entry->size();
  std::string bytes(size, '\0');
  std::uint32_t done = 0;
  entry->read(bytes.data(), static_cast<std::uint32_t>(size), done);
  EXPECT_EQ(done, size);
  // The checksum can be judged only once the end is found, so all the altered bytes arrive without
  // an error. A caller that stops after size() bytes has to read once more to learn that they are
  // bad.
  EXPECT_FALSE(entry->failed());
  EXPECT_EQ(bytes, "Jello, world\n");
  char more[4];
  // Preset to a nonzero value to show that the failing read sets the count to 0 itself.
  done = 0xDEAD;
  entry->read(more, sizeof more, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(code_of(*entry), Fs::kCorrupted);
}

TEST(ZipFile, DamagedEntriesFailWhenOpened) {
  struct row {
    int line;
    const char* fixture;
    const char16_t* name;
    std::uint32_t code;
  };
  const row rows[] = {
      {__LINE__, "method_12.zip", u"packed.bin", Fs::kNotSupported},
      {__LINE__, "local_crc_differs.zip", u"hello.txt", Fs::kCorrupted},
      {__LINE__, "local_offset_beyond.zip", u"hello.txt", Fs::kCorrupted},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    archive a(r.fixture);
    auto entry = a.open(r.name);
    // The name exists, so an entry comes back even though it cannot be read; its own error says
    // why.
    ASSERT_TRUE(entry);
    EXPECT_EQ(code_of(*entry), r.code);
    char buffer[8];
    std::uint32_t done = 0xDEAD;
    entry->read(buffer, sizeof buffer, done);
    EXPECT_EQ(done, 0u);
  }
}

// The damage is recorded in the one entry, not in the archive, so later lookups and reads go on as
// usual.
TEST(ZipFile, OneDamagedEntryLeavesTheOthersReadable) {
  archive a("local_offset_beyond.zip");
  auto damaged = a.open(u"hello.txt");
  ASSERT_TRUE(damaged);
  EXPECT_TRUE(damaged->failed());
  auto entry = a.open(u"data/big.bin");
  ASSERT_TRUE(entry);
  EXPECT_TRUE(read_all(*entry, 65536).bytes == fixture("payload_big.bin"));
  EXPECT_EQ(code_of(*entry), 0u);
}

// With a data descriptor the checksum and sizes follow the data, and the local header may hold
// zeros for them. The values in the central directory are the ones to go by, and the zeros must
// not count as the mismatch seen in local_crc_differs.zip.
TEST(ZipFile, EntryWithDataDescriptorReads) {
  archive a("data_descriptor.zip");
  auto entry = a.open(u"hello.txt");
  ASSERT_TRUE(entry);
  read_result result = read_all(*entry, 100);
  EXPECT_EQ(result.code, 0u);
  EXPECT_EQ(result.bytes, fixture("payload_hello.bin"));
}

TEST(ZipFile, RecordRunningPastTheDirectoryIsCorruption) {
  archive a("record_overruns.zip");
  std::unique_ptr<Fs::i_dir::iterator> position(a.zip().iterate());
  ASSERT_TRUE(position);
  // Starts at 1 for the record that fails, and the loop adds one for each position that can be
  // read. The 6 expected below thus means five good records and a sixth that overruns.
  int entries = 1;
  for (; !position->failed(); position->next()) ++entries;
  EXPECT_EQ(code_of(*position), Fs::kCorrupted);
  EXPECT_EQ(entries, 6);
  // The walk of a lookup stops there too.
  EXPECT_FALSE(a.open(u"not-there"));
  EXPECT_EQ(code_of(a.zip()), Fs::kCorrupted);
  // The lookup stops at its match, which lies before the broken record, so the damage further on
  // is not reached.
  EXPECT_TRUE(a.open(u"hello.txt"));
}

TEST(ZipFile, IteratesInDirectoryOrder) {
  archive a("basic.zip");
  std::unique_ptr<Fs::i_dir::iterator> position(a.zip().iterate());
  ASSERT_TRUE(position);
  std::vector<std::u16string> names;
  std::uint64_t big_size = 0, big_stored = 0;
  for (; !position->failed(); position->next()) {
    names.emplace_back(position->name());
    // The iterator describes only its current entry, so the sizes have to be taken during the
    // walk.
    if (names.back() == u"data/big.bin") {
      big_size = position->size();
      big_stored = position->stored_size();
    }
  }
  EXPECT_EQ(code_of(*position), Fs::kEndOfFile);
  const std::vector<std::u16string> expected = {u"hello.txt", u"data/big.bin", u"empty.txt",
                                                u"UPPER.TXT", u"back\\slash", u"icudt38l.dat"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(big_size, fixture("payload_big.bin").size());
  // Fewer bytes stored than delivered shows that this entry really is deflated, which the piece
  // size and rewind tests depend on.
  EXPECT_LT(big_stored, big_size);
  // The end state stays.
  position->next();
  EXPECT_EQ(code_of(*position), Fs::kEndOfFile);
}

TEST(ZipFile, IdentifiersReopenTheirEntry) {
  archive a("basic.zip");
  std::unique_ptr<Fs::i_dir::iterator> position(a.zip().find(u"UPPER.TXT"));
  ASSERT_TRUE(position);
  std::unique_ptr<Fs::file_identifier> upper(position->identifier());
  std::unique_ptr<Fs::file_identifier> copy(upper->clone());
  // Moves the iterator on while both identifiers are held: they must keep naming UPPER.TXT and not
  // follow it.
  position->next();
  std::unique_ptr<Fs::file_identifier> next(position->identifier());
  EXPECT_EQ(a.zip().compare_identifiers(*upper, *copy), 0);
  EXPECT_NE(a.zip().compare_identifiers(*upper, *next), 0);

  std::unique_ptr<Fs::si_file> entry(a.zip().open_file(*copy));
  ASSERT_TRUE(entry);
  EXPECT_EQ(read_all(*entry, 64).bytes, "upper");

  // Iteration begins at the identified entry itself, not after it. Two steps then pass back\slash
  // and reach icudt38l.dat, the last entry, and a third finds the end.
  std::unique_ptr<Fs::i_dir::iterator> again(a.zip().iterate_from(*upper));
  ASSERT_TRUE(again);
  EXPECT_EQ(std::u16string(again->name()), u"UPPER.TXT");
  again->next();
  again->next();
  EXPECT_EQ(std::u16string(again->name()), u"icudt38l.dat");
  again->next();
  EXPECT_EQ(code_of(*again), Fs::kEndOfFile);
}

TEST(ZipFile, FinishedIteratorDoesNotOpen) {
  archive a("basic.zip");
  std::unique_ptr<Fs::i_dir::iterator> position(a.zip().find(u"icudt38l.dat"));
  ASSERT_TRUE(position);
  // icudt38l.dat is the last entry, so this step leaves the iterator past the end, with no entry
  // to open.
  position->next();
  EXPECT_FALSE(std::unique_ptr<Fs::si_file>(a.zip().open_file(*position)));
  EXPECT_EQ(code_of(a.zip()), Fs::kOpenError);
  // A successful open empties the directory's state again.
  EXPECT_TRUE(a.open(u"hello.txt"));
  EXPECT_EQ(code_of(a.zip()), 0u);
}

TEST(ZipFile, RewindStartsTheEntryOver) {
  const std::string expected = fixture("payload_big.bin");
  archive a("basic.zip");
  auto entry = a.open(u"data/big.bin");
  ASSERT_TRUE(entry);
  std::string head(1000, '\0');
  std::uint32_t done = 0;
  entry->read(head.data(), 1000, done);
  ASSERT_EQ(done, 1000u);
  // Rewinding has to restart the inflater and the running checksum together. A checksum that still
  // counted the first 1000 bytes would turn the end into a corruption error.
  entry->rewind();
  read_result result = read_all(*entry, 4000);
  EXPECT_EQ(result.code, 0u);
  EXPECT_TRUE(result.bytes == expected);
}

TEST(ZipFile, OnlyDotOpensAsDirectory) {
  TestSupport::MemoryFile file(fixture("basic.zip"));
  // Held by pointer so that it can be destroyed before its copy. The file is declared first and
  // outlives both, as the copy still reads from it.
  auto original = std::make_unique<zip_file>(file);
  std::unique_ptr<Fs::i_dir> copy(original->open_dir(u"."));
  ASSERT_TRUE(copy);
  EXPECT_EQ(original->relation(copy.get()), 2);
  EXPECT_EQ(original->relation(original.get()), 0);
  // Entries named data/... exist, but the slash is only part of their names, so there is no such
  // directory to open.
  EXPECT_FALSE(std::unique_ptr<Fs::i_dir>(original->open_dir(u"data")));
  EXPECT_EQ(code_of(*original), Fs::kNotSupported);
  EXPECT_EQ(original->path(), nullptr);

  // The copy has its own central directory.
  original.reset();
  std::unique_ptr<Fs::i_file> entry(copy->open_file(u"UPPER.TXT", true));
  ASSERT_TRUE(entry);
  EXPECT_EQ(read_all(*entry, 64).bytes, "upper");
}

// Fails every read of the archive file from the nth call on.
class failing_file : public TestSupport::MemoryFile {
 public:
  failing_file(std::string bytes, int good_reads) : MemoryFile(std::move(bytes)), good_reads_(good_reads) {}
  void read(void* buffer, std::uint32_t count, std::uint32_t& done) override {
    // With good_reads of 2 the first two calls see 2 and 1 and pass, the third sees 0 and fails,
    // and later ones see negative numbers and fail as well.
    if (good_reads_-- > 0) return MemoryFile::read(buffer, count, done);
    done = 0;
    set_error(Common::Error(0, Fs::kReadError));
  }

 private:
  int good_reads_;
};

TEST(ZipFile, ReadErrorsOfTheArchiveFileAreReadErrors) {
  // Construction reads the end record window, the record and the central
  // directory; opening the entry reads its local header.
  struct row {
    int line;
    int good_reads;
    bool archive_fails;
  };
  const row rows[] = {
      {__LINE__, 0, true},
      {__LINE__, 2, true},
      {__LINE__, 3, false},  // the local header read fails
      {__LINE__, 4, false},  // the first data read fails
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    failing_file file(fixture("basic.zip"), r.good_reads);
    zip_file zip(file);
    EXPECT_EQ(code_of(zip), r.archive_fails ? Fs::kReadError : 0u);
    if (r.archive_fails) continue;
    std::unique_ptr<Fs::si_file> entry(zip.open_file(u"hello.txt", false));
    ASSERT_TRUE(entry);
    // The bytes do not matter here. With 3 good reads the entry has failed already and must keep
    // its code; with 4 the error first appears during this read.
    read_all(*entry, 100);
    EXPECT_EQ(code_of(*entry), Fs::kReadError);
    // The entry's error carries the archive file's own error as its reason, so the cause is not
    // lost on the way up.
    EXPECT_EQ(entry->error().reason().code(), Fs::kReadError);
  }
}

}  // namespace
