// SPDX-License-Identifier: Apache-2.0
#pragma once
// The file object model: files and directories as objects with capability
// interfaces, whatever stores them (a disk, a ZIP archive).
//
// Every object carries its own error state instead of throwing:
//   std::unique_ptr<Fs::i_file> file(dir->open_file(u"name", false));
//   file->read(buffer, size, done);
//   if (file->failed()) report(file->error());
// Once a file's state holds an error its data operations (read, write,
// flush, set_end, next) do nothing and return their neutral result. A
// directory operation that creates an object empties the directory's state
// when it succeeds. Nothing throws; an allocation failure becomes 0x40006.
//
// The capabilities are virtual bases, so one object has exactly one error
// state, one size and one position.

#include <cstdint>

#include "common/Error.h"
#include "common/NonCopyable.h"

namespace Fs {

// Result codes of the layer; each goes with the catalog text in its name.
enum : std::uint32_t {
  kReadError = 0x40001,
  kEndOfFile = 0x40002,
  kWriteError = 0x40003,
  kDiskFull = 0x40004,
  kSeekError = 0x40005,
  kOutOfMemory = 0x40006,
  kOpenError = 0x40007,
  kDeleteError = 0x40008,
  kRenameError = 0x40009,
  kCreateError = 0x4000a,
  kDriveNotReady = 0x4000b,
  kReadOnly = 0x4000c,
  kCorrupted = 0x4000d,
  kNotSupported = 0x4000e,
  kCanceled = 0x4000f,
  kNotFound = 0x40011,
  kAlreadyExists = 0x40013,
  kAccessDenied = 0x40014,
  kNetworkDisconnected = 0x40015,
  kLockFailed = 0x40017,
};

// An extensible request: a code, then whatever that code needs.
struct control_request {
  std::uint32_t code;
};

class file_object : private Common::NonCopyable {
 public:
  virtual ~file_object();
  // Answers not-supported unless an error is already set.
  virtual void control(control_request& request);

  bool failed() const noexcept { return error_.failed(); }
  const Common::Error& error() const noexcept { return error_; }
  void set_error(const Common::Error& error) noexcept { error_ = error; }

 protected:
  void clear_error() noexcept { error_ = Common::Error(); }
  // Sets "The operation is not supported." with the caller's site tag.
  void set_not_supported(std::uint64_t site_tag) noexcept;

 private:
  Common::Error error_;
};

class sized_file : public virtual file_object {
 public:
  virtual void rewind() = 0;
  virtual std::uint64_t size() = 0;
};

class raccess_file : public virtual sized_file {
 public:
  virtual std::uint64_t seek(std::uint64_t position) = 0;
  virtual std::uint64_t seek_from_current(std::int64_t offset) = 0;
  virtual std::uint64_t seek_from_end(std::int64_t offset) = 0;
  virtual void unlock(std::uint64_t position, std::uint64_t length);

  // seek to 0.
  void rewind() override;
  // The end position, leaving the current position where it was.
  std::uint64_t size() override;
};

class i_file : public virtual file_object {
 public:
  // Delivers up to count bytes; done is 0 first. Delivering 0 bytes without
  // an error means the end of the data.
  virtual void read(void* buffer, std::uint32_t count, std::uint32_t& done) = 0;
};

class si_file : public i_file, public virtual sized_file {};

class ri_file : public si_file, public virtual raccess_file {
 public:
  virtual void lock_shared(std::uint64_t position, std::uint64_t length, bool wait);
};

class o_file : public virtual file_object {
 public:
  virtual void write(const void* buffer, std::uint32_t count, std::uint32_t& done) = 0;
  // Does nothing unless the store buffers.
  virtual void flush();
};

class ro_file : public o_file, public virtual raccess_file {
 public:
  virtual void set_end(std::uint64_t position) = 0;
  virtual void lock_exclusive(std::uint64_t position, std::uint64_t length, bool wait);
};

class rio_file : public ri_file, public ro_file {};

// One read; a short read without an error sets "The end of the file has
// been reached." (0x40002) on the file.
void read_exact(i_file& file, void* buffer, std::uint32_t count);
// One write; a short write without an error sets "The disk is full."
// (0x40004) on the file.
void write_exact(o_file& file, const void* buffer, std::uint32_t count);
// Copies the source to its end into the destination and counts the bytes.
// Returns the first error of either side; a null source or destination is a
// read or write error.
Common::Error copy(i_file* source, o_file* destination, std::uint64_t& total);
// Reads the rest of the file in blocks into one small buffer on the stack
// and drops the bytes: the number of bytes read, or -1 when a read fails
// (the file's state says why). A source that checks its data at the end (a ZIP
// entry's CRC) does so on the last read.
std::int64_t read_to_end(i_file& file);

}  // namespace Fs
