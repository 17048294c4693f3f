// SPDX-License-Identifier: Apache-2.0
#include "fs/file_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/SiteTag.h"
#include "tests/support/MemoryFile.h"

namespace {

// Marks the error that the memory source raises on demand.
constexpr std::uint64_t kSite = Common::site_tag(0xF500FF02, 1);
// The largest size_t serves both helpers: as a failure point it lies beyond any data used here,
// and as a capacity it sets no practical limit.
constexpr std::size_t kNever = static_cast<std::size_t>(-1);

// Byte i is (i * 7 + 3) modulo 256, so the run starts 3, 10, 17 and wraps at i = 37, where 262
// becomes 6. As 7 and 256 share no factor, 256 neighbouring bytes all differ, and a block shifted
// by a few bytes does not compare equal.
std::vector<unsigned char> pattern(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  return bytes;
}

// A readable stream over memory that fails with 0x40001 once fail_at bytes
// have been delivered (kNever: at no point, fail_at == size: on the final
// empty read, as a stream that checks its data at the end does).
class memory_source : public TestSupport::MemoryFile {
 public:
  memory_source(const std::vector<unsigned char>& data, std::size_t fail_at)
      : MemoryFile(std::string(data.begin(), data.end()), kWhole, fail_at,
                   Common::Error(kSite, Fs::kReadError, u"source broke")) {}
};

// A writable stream into memory that takes at most capacity bytes and writes
// short, without an error, beyond it.
class memory_sink : public Fs::o_file {
 public:
  explicit memory_sink(std::size_t capacity = kNever) : capacity_(capacity) {}

  void write(const void* buffer, std::uint32_t count, std::uint32_t& done) override {
    // Set before the error check, so a stream that has already failed reports 0 bytes and not the
    // caller's old value.
    done = 0;
    if (failed()) return;
    // The subtraction cannot wrap, since no write lets the data grow past the capacity. With
    // capacity 5 and 4 bytes stored, a request for 4 takes 1.
    std::size_t take = std::min<std::size_t>(count, capacity_ - data.size());
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    data.insert(data.end(), bytes, bytes + take);
    done = static_cast<std::uint32_t>(take);
  }

  std::vector<unsigned char> data;

 private:
  std::size_t capacity_;
};

// Of 10 bytes the first call takes 8 and leaves 2. The second call gets those 2, and it is
// read_exact that turns the short count into an error on the source, as a plain read at the end
// sets none.
TEST(ReadExact, ShortReadBecomesEndOfFile) {
  memory_source source(pattern(10), kNever);
  unsigned char buffer[16];
  Fs::read_exact(source, buffer, 8);
  EXPECT_FALSE(source.failed());
  Fs::read_exact(source, buffer, 8);
  EXPECT_EQ(source.error().code(), Fs::kEndOfFile);
  EXPECT_EQ(source.error().text(), u"The end of the file has been reached.");
}

// With a failure point of 0 the first read already breaks and delivers nothing. That is a short
// read too, but the stream's own error must win over the end-of-file error.
TEST(ReadExact, KeepsAnEarlierError) {
  memory_source source(pattern(10), 0);
  unsigned char buffer[4];
  Fs::read_exact(source, buffer, 4);
  EXPECT_EQ(source.error().code(), Fs::kReadError);
  EXPECT_EQ(source.error().text(), u"source broke");
}

// The second call stores 1 of its 4 bytes before the sink is full. The sink reports no error
// itself, so write_exact has to set it, and the byte already taken stays written.
TEST(WriteExact, ShortWriteBecomesDiskFull) {
  memory_sink sink(5);
  const auto bytes = pattern(8);
  Fs::write_exact(sink, bytes.data(), 4);
  EXPECT_FALSE(sink.failed());
  Fs::write_exact(sink, bytes.data(), 4);
  EXPECT_EQ(sink.error().code(), Fs::kDiskFull);
  EXPECT_EQ(sink.error().text(), u"The disk is full.");
  EXPECT_EQ(sink.data.size(), 5u);
}

// A code of 0 means the copy succeeds. The written count is what the sink must hold afterwards,
// also when the copy stops early.
struct CopyCase {
  int line;
  std::size_t size;
  std::size_t fail_at;
  std::size_t capacity;
  std::uint32_t code;
  std::size_t written;
};

TEST(Copy, Table) {
  const CopyCase cases[] = {
      {__LINE__, 0, kNever, kNever, 0, 0},
      {__LINE__, 1, kNever, kNever, 0, 1},
      {__LINE__, 32768, kNever, kNever, 0, 32768},
      {__LINE__, 70000, kNever, kNever, 0, 70000},
      // The source fails mid-way: what went before stays written.
      {__LINE__, 70000, 40000, kNever, Fs::kReadError, 40000},
      // A failure on the final empty read still reaches the caller.
      {__LINE__, 100, 100, kNever, Fs::kReadError, 100},
      {__LINE__, 70000, kNever, 50000, Fs::kDiskFull, 50000},
  };
  for (const CopyCase& row : cases) {
    SCOPED_TRACE(row.line);
    const auto data = pattern(row.size);
    memory_source source(data, row.fail_at);
    memory_sink sink(row.capacity);
    // Starts at a value that no row expects, so a copy that never sets the total fails even in the
    // row of size 0.
    std::uint64_t total = 12345;
    Common::Error error = Fs::copy(&source, &sink, total);
    EXPECT_EQ(error.code(), row.code);
    // Has to stop the test on a mismatch: the comparison below walks the source data for as many
    // bytes as the sink holds and would run past its end if the sink held more.
    ASSERT_EQ(sink.data.size(), row.written);
    EXPECT_TRUE(std::equal(sink.data.begin(), sink.data.end(), data.begin()));
    if (row.code == 0) {
      EXPECT_EQ(total, row.size);
    }
  }
}

// A missing end is reported through the returned error, as there is no stream to carry it. The
// total is reset from 7 to 0 even though nothing is read.
TEST(Copy, NullEndsAreReadAndWriteErrors) {
  memory_source source(pattern(3), kNever);
  memory_sink sink;
  std::uint64_t total = 7;
  Common::Error no_source = Fs::copy(nullptr, &sink, total);
  EXPECT_EQ(no_source.code(), Fs::kReadError);
  EXPECT_EQ(no_source.text(), u"Error occurred while reading the file.");
  EXPECT_EQ(total, 0u);
  Common::Error no_destination = Fs::copy(&source, nullptr, total);
  EXPECT_EQ(no_destination.code(), Fs::kWriteError);
  EXPECT_EQ(no_destination.text(), u"Error occurred while writing the file.");
}

TEST(FileObject, ControlAnswersNotSupportedUnlessAnErrorIsSet) {
  memory_source fresh(pattern(1), kNever);
  Fs::control_request request{0x12345678};
  fresh.control(request);
  EXPECT_EQ(fresh.error().code(), Fs::kNotSupported);
  EXPECT_EQ(fresh.error().text(), u"The operation is not supported.");

  memory_source broken(pattern(1), 0);
  // The read fails at once and leaves its error on the stream. The control call after it must not
  // replace that error with the not-supported one.
  unsigned char byte;
  std::uint32_t done = 9;
  broken.read(&byte, 1, done);
  broken.control(request);
  EXPECT_EQ(broken.error().code(), Fs::kReadError);
}

}  // namespace
