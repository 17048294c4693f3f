// SPDX-License-Identifier: Apache-2.0
#include "fs/posix_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "common/Widen.h"
#include "fs/path_resolver.h"

namespace {

namespace stdfs = std::filesystem;

std::u16string wide(const std::string& bytes) { return Fs::widen_path(bytes); }

// Directory objects keep their path with a closing slash, and the tests compare against this form.
std::u16string dir_form(const stdfs::path& path) { return wide(path.string() + "/"); }

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test, and a disk directory object on it.
class DiskDirTest : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // The random number keeps test processes that run at the same time out of each other's
    // directories.
    root_ = stdfs::temp_directory_path() / ("tarvix-fs-" + std::to_string(random()));
    stdfs::create_directory(root_);
    dir_.reset(new Fs::posix_dir(dir_form(root_)));
  }
  void TearDown() override { stdfs::remove_all(root_); }

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the test opens it through the file layer.
  void put(const std::string& name, const std::string& content) {
    std::ofstream(root_ / name, std::ios::binary) << content;
  }
  // Reads past the file layer, so a test sees what reached the disk and not what a file object
  // believes.
  std::string content(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads from the current position, not from the start, and returns what it got so far if a read
  // fails, so callers check failed() themselves. The small buffer forces several rounds: ten bytes
  // arrive as 7, then 3, then the 0 that ends the loop.
  std::string read_all(Fs::i_file& file) {
    std::string text;
    char buffer[7];
    for (;;) {
      std::uint32_t done = 99;
      file.read(buffer, sizeof buffer, done);
      if (file.failed() || done == 0) return text;
      text.append(buffer, done);
    }
  }

  stdfs::path root_;
  std::unique_ptr<Fs::posix_dir> dir_;
};

// A failed open leaves its details on the directory: the file layer's code and text, the system
// function, the full path and, one level down in the reason, errno.
TEST_F(DiskDirTest, OpenMissingFileNamesFunctionFileAndErrno) {
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"missing.txt", true));
  EXPECT_EQ(file, nullptr);
  const Common::Error& error = dir_->error();
  EXPECT_EQ(error.code(), Fs::kNotFound);
  EXPECT_EQ(error.text(), u"The specified file does not exist.");
  EXPECT_STREQ(error.narrow_value("function"), "open");
  // Has to stop the test on null, because the next line builds a string from the pointer.
  ASSERT_NE(error.wide_value("filename"), nullptr);
  EXPECT_EQ(std::u16string(error.wide_value("filename")), wide((root_ / "missing.txt").string()));
  EXPECT_EQ(error.reason().integer_value("code"), static_cast<std::uint64_t>(ENOENT));
}

// The same bad name gives different codes depending on the operation, unless the cause has a code
// of its own, such as denied access.
struct OpenFailureCase {
  int line;
  std::u16string name;
  std::uint32_t open_code;
  std::uint32_t create_code;
};

// The first three names cannot be resolved to a path at all, while the last two fail at the
// system. Both kinds return null and leave the code on the directory.
TEST_F(DiskDirTest, OpenAndCreateFailures) {
  stdfs::create_directory(root_ / "sub");
  const OpenFailureCase cases[] = {
      {__LINE__, std::u16string(256, u'n'), Fs::kOpenError, Fs::kCreateError},
      {__LINE__, u"", Fs::kOpenError, Fs::kCreateError},
      {__LINE__, u"x\u0100", Fs::kOpenError, Fs::kCreateError},
      // A missing directory on the way is no missing file.
      {__LINE__, u"no/such/dir/f", Fs::kOpenError, Fs::kCreateError},
      // A directory cannot be read or written as a file.
      {__LINE__, u"sub", Fs::kAccessDenied, Fs::kAccessDenied},
  };
  for (const OpenFailureCase& row : cases) {
    SCOPED_TRACE(row.line);
    std::unique_ptr<Fs::ri_file> opened(dir_->open_file(row.name.c_str(), false));
    EXPECT_EQ(opened, nullptr);
    EXPECT_EQ(dir_->error().code(), row.open_code);
    std::unique_ptr<Fs::rio_file> created(dir_->create_file(row.name.c_str(), false));
    EXPECT_EQ(created, nullptr);
    EXPECT_EQ(dir_->error().code(), row.create_code);
  }
  // Trying to create a file over the directory must not have removed or replaced it.
  EXPECT_TRUE(stdfs::is_directory(root_ / "sub"));
}

// A create code of 0 means that the operation succeeds.
struct MissingPathCase {
  int line;
  const char16_t* name;
  std::uint32_t open_code;
  std::uint32_t create_code;
  std::uint32_t delete_code;
};

// Only a missing last component is a missing file; a parent that is missing
// or is a file leaves each operation its own code, with errno as the reason.
TEST_F(DiskDirTest, MissingFileAndMissingPath) {
  // Serves as a parent that exists but is a file, next to the parents that are missing altogether.
  put("plain", "x");
  const MissingPathCase cases[] = {
      // Creating the missing file itself succeeds.
      {__LINE__, u"missing", Fs::kNotFound, 0, Fs::kNotFound},
      {__LINE__, u"gone/missing", Fs::kOpenError, Fs::kCreateError, Fs::kDeleteError},
      {__LINE__, u"gone/deeper/missing", Fs::kOpenError, Fs::kCreateError, Fs::kDeleteError},
      {__LINE__, u"plain/missing", Fs::kOpenError, Fs::kCreateError, Fs::kDeleteError},
  };
  for (const MissingPathCase& row : cases) {
    SCOPED_TRACE(row.line);
    // The caller owns what an open returns. Null is expected here, and deleting null does nothing,
    // so the row can go straight on to the error.
    delete dir_->open_file(row.name, false);
    EXPECT_EQ(dir_->error().code(), row.open_code);
    // Every failing row must carry the system's number in the reason, including those with the
    // general open code.
    EXPECT_NE(dir_->error().reason().integer_value("code"), 0u);
    delete dir_->open_file_rw(row.name, false);
    EXPECT_EQ(dir_->error().code(), row.open_code);
    delete dir_->open_file_for_write(row.name, false);
    EXPECT_EQ(dir_->error().code(), row.open_code);
    dir_->delete_file(row.name);
    EXPECT_EQ(dir_->error().code(), row.delete_code);
    // Removing a directory shares the codes of deleting a file, so one column covers both.
    dir_->remove_dir(row.name);
    EXPECT_EQ(dir_->error().code(), row.delete_code);
    // The added component makes the row's name a parent. It is missing or a file in every row, so
    // even the row whose file is merely missing gives the general create error.
    dir_->create_dir((std::u16string(row.name) + u"/made").c_str());
    EXPECT_EQ(dir_->error().code(), Fs::kCreateError);
    // Comes last because it succeeds in the first row and makes the file that the calls above need
    // to be missing.
    delete dir_->create_file(row.name, false);
    EXPECT_EQ(dir_->error().code(), row.create_code);
  }
}

// Reaching the end is no error on a plain read. The first read asks for 32 bytes and gets 10, and
// the second gets 0, which is the only sign of the end. Code that needs an exact count uses
// read_exact, which turns a short read into an error.
TEST_F(DiskDirTest, ReadMeetingTheEndReturnsTheBytesWithoutError) {
  put("data", "abcdefghij");
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"data", false));
  ASSERT_NE(file, nullptr);
  char buffer[32] = {};
  std::uint32_t done = 99;
  file->read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 10u);
  EXPECT_FALSE(file->failed());
  EXPECT_EQ(std::string(buffer, done), "abcdefghij");
  file->read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(file->failed());
}

TEST_F(DiskDirTest, SuccessfulOpenEmptiesTheDirectoryState) {
  put("data", "x");
  delete dir_->open_file(u"missing", false);
  // Without an error in place first, the check after the successful open would prove nothing.
  ASSERT_TRUE(dir_->failed());
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"data", false));
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(dir_->failed());
  EXPECT_FALSE(file->failed());
}

// Each seek returns the new position from the start of the file: 3 back from the end of 10 bytes
// is 7, which leaves "789" to read.
TEST_F(DiskDirTest, SeekAndSizeOnADiskFile) {
  put("data", "0123456789");
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"data", false));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->seek(4), 4u);
  EXPECT_EQ(file->size(), 10u);
  // A move by 0 asks for the position and shows that size() did not disturb it.
  EXPECT_EQ(file->seek_from_current(0), 4u);
  EXPECT_EQ(file->seek_from_end(-3), 7u);
  EXPECT_EQ(read_all(*file), "789");
  // The reads above left the position at the end, so a second full read needs it back at the
  // start.
  file->rewind();
  EXPECT_EQ(read_all(*file), "0123456789");
  EXPECT_FALSE(file->failed());
}

TEST_F(DiskDirTest, FailedSeekSetsSeekErrorAndReturnsZero) {
  put("data", "0123456789");
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"data", false));
  ASSERT_NE(file, nullptr);
  file->seek(5);
  // From position 5 a step of -6 would lead to -1, which the system refuses with EINVAL. The
  // returned 0 is also a valid position, so only the error state tells a failed seek from a seek
  // to the start.
  EXPECT_EQ(file->seek_from_current(-6), 0u);
  EXPECT_EQ(file->error().code(), Fs::kSeekError);
  EXPECT_EQ(file->error().text(), u"Error occurred while searching in the file.");
  EXPECT_STREQ(file->error().narrow_value("function"), "lseek");
  EXPECT_EQ(file->error().reason().integer_value("code"), static_cast<std::uint64_t>(EINVAL));

  // A second open is used because the first file already carries an error. The position is the
  // largest unsigned 64-bit number, more than a signed file offset can hold.
  std::unique_ptr<Fs::ri_file> other(dir_->open_file(u"data", false));
  EXPECT_EQ(other->seek(UINT64_MAX), 0u);
  EXPECT_EQ(other->error().code(), Fs::kSeekError);
}

// An error on a file blocks later work until it is cleared, so a caller may run several operations
// and check once at the end. Counts are still set to 0, and neither the first error nor the file
// on disk changes.
TEST_F(DiskDirTest, DataOperationsAreInertOnceAnErrorIsSet) {
  put("data", "0123456789");
  std::unique_ptr<Fs::rio_file> file(dir_->open_file_rw(u"data", false));
  ASSERT_NE(file, nullptr);
  const Common::Error earlier(Common::site_tag(0xF500FF03, 1), Fs::kCorrupted, u"earlier");
  file->set_error(earlier);
  char buffer[4] = {};
  std::uint32_t done = 99;
  file->read(buffer, sizeof buffer, done);
  EXPECT_EQ(done, 0u);
  // Raised again, since the read before it has already set the count to 0.
  done = 99;
  file->write("zz", 2, done);
  EXPECT_EQ(done, 0u);
  file->flush();
  file->set_end(2);
  EXPECT_EQ(file->error().record(), earlier.record());
  EXPECT_EQ(content("data"), "0123456789");
}

// A request for nothing returns 0, the same count as at the end of a file, and must not be taken
// for a failure.
TEST_F(DiskDirTest, ReadOfZeroBytesLeavesTheState) {
  put("data", "x");
  std::unique_ptr<Fs::ri_file> file(dir_->open_file(u"data", false));
  char byte = 0;
  std::uint32_t done = 99;
  file->read(&byte, 0, done);
  EXPECT_EQ(done, 0u);
  EXPECT_FALSE(file->failed());
}

TEST_F(DiskDirTest, CreateFileEmptiesAnExistingFileAndIsOwnerOnly) {
  put("out", "old content that is long");
  std::unique_ptr<Fs::rio_file> file(dir_->create_file(u"out", false));
  ASSERT_NE(file, nullptr);
  // Shorter than the old content, so anything left behind by a create that does not truncate would
  // show.
  Fs::write_exact(*file, "new", 3);
  file->flush();
  EXPECT_FALSE(file->failed());
  // Closes the file before its content is read back by name.
  file.reset();
  EXPECT_EQ(content("out"), "new");

  // Permissions are checked on a new name because the mode given at creation applies only to files
  // that do not exist yet; the existing file keeps the mode it had.
  std::unique_ptr<Fs::rio_file> fresh(dir_->create_file(u"fresh", false));
  ASSERT_NE(fresh, nullptr);
  auto permissions = stdfs::status(root_ / "fresh").permissions();
  EXPECT_EQ(permissions & (stdfs::perms::group_all | stdfs::perms::others_all), stdfs::perms::none);
}

// Covers a large write in one call, cutting the file to 40 bytes through the same object, and a
// later open for writing that must keep what is there.
TEST_F(DiskDirTest, WriteReadBackAndSetEnd) {
  std::unique_ptr<Fs::rio_file> file(dir_->create_file(u"out", false));
  ASSERT_NE(file, nullptr);
  const std::string text(100000, 'q');
  std::uint32_t done = 0;
  file->write(text.data(), static_cast<std::uint32_t>(text.size()), done);
  EXPECT_EQ(done, text.size());
  file->set_end(40);
  EXPECT_FALSE(file->failed());
  EXPECT_EQ(file->size(), 40u);
  // The write left the position at 100000, far past the new end, so reading has to start over.
  file->rewind();
  EXPECT_EQ(read_all(*file), std::string(40, 'q'));
  file.reset();

  std::unique_ptr<Fs::ro_file> writer(dir_->open_file_for_write(u"out", false));
  ASSERT_NE(writer, nullptr);
  // Moves behind the 40 bytes already there. The final 41 bytes show that opening for writing does
  // not empty the file, unlike create_file.
  writer->seek_from_end(0);
  Fs::write_exact(*writer, "!", 1);
  EXPECT_FALSE(writer->failed());
  writer.reset();
  EXPECT_EQ(content("out"), std::string(40, 'q') + "!");
}

// The Linux device /dev/full fails each write with ENOSPC, which gives a full disk without filling
// one. The code must be the disk-full one and not the general write error, with the system's
// function and number kept.
TEST(DiskFile, WriteToAFullDeviceIsNeverSuccess) {
  std::unique_ptr<Fs::rio_dir> root(Fs::current_dir());
  std::unique_ptr<Fs::ro_file> full(root->open_file_for_write(u"/dev/full", false));
  if (!full) GTEST_SKIP() << "/dev/full cannot be opened here";
  const std::string text(10000, 'z');
  std::uint32_t done = 99;
  full->write(text.data(), static_cast<std::uint32_t>(text.size()), done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(full->error().code(), Fs::kDiskFull);
  EXPECT_EQ(full->error().text(), u"The disk is full.");
  EXPECT_STREQ(full->error().narrow_value("function"), "write");
  EXPECT_EQ(full->error().reason().integer_value("code"), static_cast<std::uint64_t>(ENOSPC));

  // Opened anew because the first object carries an error and would refuse further writes. This
  // time the write goes through write_exact, which must end with the same code.
  std::unique_ptr<Fs::ro_file> again(root->open_file_for_write(u"/dev/full", false));
  ASSERT_NE(again, nullptr);
  Fs::write_exact(*again, "z", 1);
  EXPECT_EQ(again->error().code(), Fs::kDiskFull);
}

// The system refuses a write on a descriptor opened for reading with EBADF. That has no code of
// its own here, so it arrives as the general write error with the number in the reason.
TEST(DiskFile, WriteOnAReadOnlyDescriptorIsAWriteError) {
  std::unique_ptr<Fs::rio_dir> root(Fs::current_dir());
  std::unique_ptr<Fs::ri_file> input(root->open_file(u"/dev/null", false));
  ASSERT_NE(input, nullptr);
  // Opened for reading only: the rio_file view exists, but writing fails.
  auto* file = dynamic_cast<Fs::rio_file*>(input.get());
  ASSERT_NE(file, nullptr);
  std::uint32_t done = 99;
  file->write("a", 1, done);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(file->error().code(), Fs::kWriteError);
  EXPECT_EQ(file->error().reason().integer_value("code"), static_cast<std::uint64_t>(EBADF));
}

enum class Lock { shared, exclusive };

// The length is fixed at ten bytes, and the unlock call in the test below must use the same length
// to free the whole range.
void lock(Fs::rio_file& file, Lock kind, std::uint64_t position, bool wait) {
  if (kind == Lock::shared) {
    file.lock_shared(position, 10, wait);
  } else {
    file.lock_exclusive(position, 10, wait);
  }
}

// Each range covers ten bytes from its start. One held from 0 covers bytes 0 to 9, so a request
// from 9 still overlaps in one byte while a request from 10 does not. Likewise 90 to 99 lies just
// before 100 to 109.
struct LockCase {
  int line;
  Lock held;
  std::uint64_t held_from;
  Lock asked;
  std::uint64_t asked_from;
  bool refused;
};

// Two opens of one file in this process, ten-byte ranges: a range one holds
// refuses the other at once, without wait, with the lock violation.
TEST_F(DiskDirTest, ByteRangeLocksConflictBetweenOpens) {
  // Classic fcntl record locks belong to the process, so two opens in one process would not
  // conflict. The refusals expected here need locks that belong to the open file.
  put("locked", "0123456789");
  const LockCase cases[] = {
      {__LINE__, Lock::exclusive, 0, Lock::shared, 5, true},
      {__LINE__, Lock::exclusive, 0, Lock::exclusive, 9, true},
      {__LINE__, Lock::shared, 0, Lock::exclusive, 3, true},
      {__LINE__, Lock::shared, 0, Lock::shared, 0, false},
      // Ranges that do not overlap, also past the end of the file.
      {__LINE__, Lock::exclusive, 0, Lock::exclusive, 10, false},
      {__LINE__, Lock::exclusive, 100, Lock::exclusive, 90, false},
  };
  for (const LockCase& row : cases) {
    SCOPED_TRACE(row.line);
    // Opened anew for each row, so that neither a lock nor an error from the row before remains.
    std::unique_ptr<Fs::rio_file> holder(dir_->open_file_rw(u"locked", false));
    std::unique_ptr<Fs::rio_file> other(dir_->open_file_rw(u"locked", false));
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(other, nullptr);
    lock(*holder, row.held, row.held_from, false);
    ASSERT_FALSE(holder->failed());
    lock(*other, row.asked, row.asked_from, false);
    EXPECT_EQ(other->error().code(), row.refused ? Fs::kLockFailed : 0u);
    // The rest of the loop concerns the details of a refusal and the retry after it.
    if (!row.refused) continue;
    EXPECT_EQ(other->error().text(), u"Failed to lock the file.");
    EXPECT_STREQ(other->error().narrow_value("function"), "fcntl");
    EXPECT_EQ(other->error().reason().integer_value("code"), static_cast<std::uint64_t>(EAGAIN));
    // Once the holder lets go, the same request, now waiting, is granted.
    other->set_error(Common::Error());
    // Must come before the waiting request: both files are used by this one thread, so nobody else
    // could release the range while it waits.
    holder->unlock(row.held_from, 10);
    EXPECT_FALSE(holder->failed());
    lock(*other, row.asked, row.asked_from, true);
    EXPECT_FALSE(other->failed());
  }
}

// Follows a directory through its life: made for the owner only, refused a second time, not
// removable while it holds a file, and removable once that file is gone.
TEST_F(DiskDirTest, CreateAndRemoveDirectories) {
  dir_->create_dir(u"made");
  EXPECT_FALSE(dir_->failed());
  ASSERT_TRUE(stdfs::is_directory(root_ / "made"));
  auto permissions = stdfs::status(root_ / "made").permissions();
  EXPECT_EQ(permissions & (stdfs::perms::group_all | stdfs::perms::others_all), stdfs::perms::none);

  dir_->create_dir(u"made");
  EXPECT_EQ(dir_->error().code(), Fs::kAlreadyExists);
  EXPECT_STREQ(dir_->error().narrow_value("function"), "mkdir");

  // Makes the directory non-empty, which rmdir answers with ENOTEMPTY. Removal is therefore not
  // recursive, and callers have to empty a directory first.
  put("made/inside", "x");
  dir_->remove_dir(u"made");
  EXPECT_EQ(dir_->error().code(), Fs::kDeleteError);
  EXPECT_EQ(dir_->error().reason().integer_value("code"), static_cast<std::uint64_t>(ENOTEMPTY));
  EXPECT_STREQ(dir_->error().narrow_value("function"), "rmdir");

  dir_->delete_file(u"made/inside");
  EXPECT_FALSE(dir_->failed());
  dir_->remove_dir(u"made");
  EXPECT_FALSE(dir_->failed());
  EXPECT_FALSE(stdfs::exists(root_ / "made"));
}

TEST_F(DiskDirTest, DeleteFile) {
  put("gone", "x");
  dir_->delete_file(u"gone");
  EXPECT_FALSE(dir_->failed());
  EXPECT_FALSE(stdfs::exists(root_ / "gone"));

  // Deleting again is an error and no silent success, so a caller that does not mind a missing
  // file has to check for this code.
  dir_->delete_file(u"gone");
  EXPECT_EQ(dir_->error().code(), Fs::kNotFound);
  EXPECT_STREQ(dir_->error().narrow_value("function"), "unlink");

  dir_->delete_file(std::u16string(256, u'n').c_str());
  EXPECT_EQ(dir_->error().code(), Fs::kDeleteError);
  // The name is too long to resolve, so the refusal comes before any system call and there is no
  // function to name.
  EXPECT_EQ(dir_->error().narrow_value("function"), nullptr);
}

// Opening a directory only computes a path. None of the components exist, yet "not/yet/../there"
// becomes "not/there" below the root. A missing directory is thus noticed first when something in
// it is used.
TEST_F(DiskDirTest, OpenDirNeverTouchesTheDisk) {
  std::unique_ptr<Fs::rio_dir> sub(dir_->open_dir(u"not/yet/../there"));
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(std::u16string(sub->path()), dir_form(root_ / "not" / "there"));
  std::unique_ptr<Fs::rio_dir> same(dir_->open_dir(u"."));
  EXPECT_EQ(std::u16string(same->path()), std::u16string(dir_->path()));
  // Yields a separate object on the same path, which the caller owns.
  std::unique_ptr<Fs::rio_dir> copy(dir_->self());
  EXPECT_EQ(std::u16string(copy->path()), std::u16string(dir_->path()));

  // A name that cannot be resolved is the way this call can still fail without looking at the
  // disk.
  EXPECT_EQ(dir_->open_dir(std::u16string(256, u'd').c_str()), nullptr);
  EXPECT_EQ(dir_->error().code(), Fs::kOpenError);
}

// The path goes in whole; the directory and the rest are the two parts expected after the split.
struct OpenDirOfCase {
  int line;
  std::u16string path;
  std::u16string directory;
  std::u16string rest;
};

// The last slash divides the path, and a path that ends with one leaves nothing as the rest. A
// backslash is an ordinary character in a name, so it splits nothing.
TEST_F(DiskDirTest, OpenDirOfSplitsAtTheLastSlash) {
  const std::u16string here = dir_->path();
  const OpenDirOfCase cases[] = {
      {__LINE__, u"name.txt", here, u"name.txt"},
      {__LINE__, u"a/b/name.txt", here + u"a/b/", u"name.txt"},
      {__LINE__, u"/usr/bin/tool", u"/usr/bin/", u"tool"},
      {__LINE__, u"/top", u"/", u"top"},
      {__LINE__, u"a/b/", here + u"a/b/", u""},
      {__LINE__, u"back\\slash", here, u"back\\slash"},
  };
  for (const OpenDirOfCase& row : cases) {
    SCOPED_TRACE(row.line);
    // Passed by reference and changed by the call: it goes in at the start of the whole path and
    // comes out at the part after the last slash.
    const char16_t* rest = row.path.c_str();
    std::unique_ptr<Fs::rio_dir> directory(dir_->open_dir_of(rest));
    ASSERT_NE(directory, nullptr);
    EXPECT_EQ(std::u16string(directory->path()), row.directory);
    EXPECT_EQ(std::u16string(rest), row.rest);
  }
}

TEST_F(DiskDirTest, OpenDirOfLeavesThePathWhenTheDirectoryFails) {
  const std::u16string path = std::u16string(256, u'd') + u"/name";
  const char16_t* rest = path.c_str();
  EXPECT_EQ(dir_->open_dir_of(rest), nullptr);
  // Compares the pointers and not the text: after a failure the caller's pointer must still be at
  // the start, so the full path is there for a message or another try.
  EXPECT_EQ(rest, path.c_str());
  EXPECT_EQ(dir_->error().code(), Fs::kOpenError);
}

// The answer is 0 for the same path, 1 when the argument lies inside this directory and 2 for the
// rest, which covers a parent, a sibling and null.
TEST_F(DiskDirTest, Relation) {
  std::unique_ptr<Fs::rio_dir> same(dir_->open_dir(u"."));
  std::unique_ptr<Fs::rio_dir> inner(dir_->open_dir(u"a/b"));
  std::unique_ptr<Fs::rio_dir> outer(dir_->open_dir(u".."));
  // The sibling's name is this directory's name with an x added, so it begins with the same
  // characters. Only a comparison that includes the closing slash tells it from a directory
  // inside.
  std::unique_ptr<Fs::rio_dir> sibling(dir_->open_dir((u"../" + wide(root_.filename().string()) + u"x").c_str()));
  EXPECT_EQ(dir_->relation(same.get()), 0);
  EXPECT_EQ(dir_->relation(inner.get()), 1);
  EXPECT_EQ(dir_->relation(outer.get()), 2);
  EXPECT_EQ(dir_->relation(sibling.get()), 2);
  EXPECT_EQ(dir_->relation(nullptr), 2);
}

// With no base path a relative name cannot be resolved and fails as an open error, not as a
// missing file. An absolute name needs no base and opens as usual.
TEST_F(DiskDirTest, EmptyPathDirectoryOpensOnlyAbsoluteNames) {
  put("data", "abc");
  std::unique_ptr<Fs::rio_dir> none(dir_->special_dir(Fs::kEmptyPathDir));
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(std::u16string(none->path()), u"");
  EXPECT_EQ(none->open_file(u"data", false), nullptr);
  EXPECT_EQ(none->error().code(), Fs::kOpenError);
  std::unique_ptr<Fs::ri_file> file(none->open_file(wide((root_ / "data").string()).c_str(), false));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(*file), "abc");
}

// These calls answer with null and an error on the directory, so callers must check the pointer
// before using it.
TEST_F(DiskDirTest, UnknownSpecialDirAndEnumerationAreNotSupported) {
  EXPECT_EQ(dir_->special_dir(143), nullptr);
  EXPECT_EQ(dir_->error().code(), Fs::kNotSupported);
  EXPECT_EQ(dir_->iterate(), nullptr);
  EXPECT_EQ(dir_->error().code(), Fs::kNotSupported);
  EXPECT_EQ(dir_->find(u"data"), nullptr);
  EXPECT_EQ(dir_->error().code(), Fs::kNotSupported);
}

TEST(DiskDirs, TempDirIsTmpdirOrTmp) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  ASSERT_NE(start, nullptr);
  std::unique_ptr<Fs::rio_dir> temp(start->special_dir(Fs::kTempDir));
  ASSERT_NE(temp, nullptr);
  const char* variable = std::getenv("TMPDIR");
  std::u16string expected;
  // An unset and an empty variable both lead to /tmp. Running the value through the resolver gives
  // it the closing slash that directory paths carry, so the comparison does not depend on how the
  // variable is written. The value has to be absolute, as an empty base resolves no relative name.
  ASSERT_TRUE(Fs::resolve_path(u"", wide(variable && *variable ? variable : "/tmp"), expected));
  EXPECT_EQ(std::u16string(temp->path()), expected);
}

TEST(DiskDirs, CurrentDirIsTheStartDirectory) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  ASSERT_NE(start, nullptr);
  EXPECT_EQ(std::u16string(start->path()), dir_form(stdfs::current_path()));
  EXPECT_EQ(start->separator(), u'/');
}

TEST(DiskDirs, ModulePathIsThisExecutable) {
  const char16_t* path = Fs::module_path();
  ASSERT_NE(path, nullptr);
  // On Linux this link leads to the running program's file, which gives the expected path
  // independently of the file layer.
  EXPECT_EQ(std::u16string(path), wide(stdfs::canonical("/proc/self/exe").string()));
  // Equal pointers show that repeated calls hand out the same buffer, not a new string for each
  // caller.
  EXPECT_EQ(Fs::module_path(), path);
}

// A directory that everyone may write, in which a directory is made and
// held; then its name is moved and taken over as another user could.
class HeldDirTest : public DiskDirTest {
 protected:
  // Takes ownership of the result. On failure it is null and the error is on dir_, not on the
  // missing object.
  std::unique_ptr<Fs::posix_held_dir> hold(const char16_t* name) {
    return std::unique_ptr<Fs::posix_held_dir>(Fs::open_private_dir(*dir_, name));
  }
};

TEST_F(HeldDirTest, FilesGoToTheHeldDirectoryAfterItsNameIsTaken) {
  dir_->create_dir(u"made");
  auto held = hold(u"made");
  ASSERT_NE(held, nullptr) << Common::console_text(dir_->error());
  // Keeps the path under which the directory was opened; it is the old name once the directory has
  // been moved.
  EXPECT_EQ(held->made_path(), dir_form(root_ / "made"));
  stdfs::rename(root_ / "made", root_ / "moved");
  // A different directory now stands under the old name. Anything that looked the path up again
  // from here on would end up in it.
  stdfs::create_directory(root_ / "made");

  // The returned file is closed at once; only the place where it was made matters.
  delete held->create_file(u"cert.0", false);
  EXPECT_FALSE(held->failed());
  EXPECT_TRUE(stdfs::exists(root_ / "moved" / "cert.0"));
  EXPECT_TRUE(stdfs::is_empty(root_ / "made"));
  // A library given the path by name finds the held directory too.
  EXPECT_TRUE(stdfs::exists(Common::narrow(held->path()) + "cert.0"));

  // Empties the directory, so that the removal below finds nothing in it.
  held->delete_file(u"cert.0");
  EXPECT_FALSE(held->failed());
  // Removes the directory that is held, wherever it is now. The checks after it show that the
  // moved one is gone and the one that took its name is untouched.
  held->remove();
  EXPECT_FALSE(held->failed());
  EXPECT_FALSE(stdfs::exists(root_ / "moved"));
  EXPECT_TRUE(stdfs::exists(root_ / "made"));
}

// A held directory accepts only plain names of entries directly inside it. A slash anywhere is
// refused, and so are "." and "..", which contain no slash but still lead to a directory. Creating
// and deleting each answer with their own code.
TEST_F(HeldDirTest, NamesOutsideTheHeldDirectoryAreRefused) {
  dir_->create_dir(u"made");
  auto held = hold(u"made");
  ASSERT_NE(held, nullptr);
  put("outside", "x");
  for (const char16_t* name : {u"../outside", u"/etc/passwd", u"a/b", u"..", u".", u""}) {
    SCOPED_TRACE(Common::narrow(name));
    std::unique_ptr<Fs::rio_file> file(held->create_file(name, false));
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(held->error().code(), Fs::kCreateError);
    held->delete_file(name);
    EXPECT_EQ(held->error().code(), Fs::kDeleteError);
  }
  // The first name in the list points at this file, so a create that followed it would have
  // emptied it and a delete would have removed it.
  EXPECT_EQ(content("outside"), "x");
}

// Holding needs a real directory with no access for group or others: a single read bit for the
// group is enough to be denied. A link is refused although its target is a directory, because a
// link can be pointed elsewhere.
TEST_F(HeldDirTest, OnlyAPrivateDirectoryOfThisUserIsHeld) {
  enum class Kind { directory, link, file, missing };
  using stdfs::perms;
  const struct {
    int line;
    const char* name;
    Kind kind;
    // Applied only to rows that make a directory or a file; the other two kinds leave it at none.
    perms access;
    std::uint32_t code;
  } rows[] = {
      {__LINE__, "private", Kind::directory, perms::owner_all, 0},
      {__LINE__, "group-readable", Kind::directory, perms::owner_all | perms::group_read, Fs::kAccessDenied},
      {__LINE__, "world-writable", Kind::directory, perms::all, Fs::kAccessDenied},
      {__LINE__, "link", Kind::link, perms::none, Fs::kOpenError},
      {__LINE__, "file", Kind::file, perms::owner_all, Fs::kOpenError},
      {__LINE__, "missing", Kind::missing, perms::none, Fs::kNotFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const stdfs::path path = root_ / row.name;
    if (row.kind == Kind::directory) stdfs::create_directory(path);
    if (row.kind == Kind::link) stdfs::create_directory_symlink(root_, path);
    if (row.kind == Kind::file) put(row.name, "");
    // Set explicitly, so the result does not depend on the process's umask. Links are left out
    // because the call would follow them and change the root directory, and a missing entry would
    // make it throw.
    if (row.kind == Kind::directory || row.kind == Kind::file) stdfs::permissions(path, row.access);
    // A made-up code that no row expects. It proves that each attempt replaces the state and that
    // a success empties it to 0.
    dir_->set_error(Common::Error(1, 99, u"not set"));
    auto held = hold(wide(row.name).c_str());
    EXPECT_EQ(held != nullptr, row.code == 0);
    EXPECT_EQ(dir_->error().code(), row.code);
  }
}

TEST_F(HeldDirTest, DirectoryOfAnotherUserIsNotHeld) {
  stdfs::create_directory(root_ / "theirs");
  // With a mode that would pass, the owner is the only remaining reason for a refusal.
  stdfs::permissions(root_ / "theirs", stdfs::perms::owner_all);
  // Giving a directory away normally takes root's rights, so the test is skipped where the command
  // fails. The single quotes keep the path one word for the shell.
  if (std::system(("chown nobody '" + (root_ / "theirs").string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot give a directory to another user";
  }
  EXPECT_EQ(hold(u"theirs"), nullptr);
  EXPECT_EQ(dir_->error().code(), Fs::kAccessDenied);
}

}  // namespace
