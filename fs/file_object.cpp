// SPDX-License-Identifier: Apache-2.0
#include "fs/file_object.h"

#include <memory>
#include <new>

#include "common/SiteTag.h"
#include "messages/Messages.h"

namespace Fs {

namespace {

// Supplies the default answers of the file interfaces and the helpers that transfer data through
// any file object. Nothing is thrown: a helper makes a call, then looks at the object's error
// state before it trusts the byte count. Each error carries a site tag built from kUnit and a
// number of its own, so a new site needs an unused number.
constexpr std::uint32_t kUnit = 0xF5000001;
namespace Msg = TextFormat::Msg;

constexpr std::uint32_t kCopyBufferSize = 32768;

}  // namespace

file_object::~file_object() = default;

void file_object::control(control_request&) {
  if (!failed()) set_not_supported(Common::site_tag(kUnit, 1));
}

void file_object::set_not_supported(std::uint64_t site_tag) noexcept {
  error_ = Common::Error(site_tag, kNotSupported, Msg::kNotSupported.text());
}

void raccess_file::unlock(std::uint64_t, std::uint64_t) { set_not_supported(Common::site_tag(kUnit, 2)); }

void raccess_file::rewind() { seek(0); }

std::uint64_t raccess_file::size() {
  // A zero offset gives the position without moving; it has to be taken before the seek to the end
  // loses it.
  std::uint64_t position = seek_from_current(0);
  std::uint64_t end = seek_from_end(0);
  seek(position);
  return end;
}

void ri_file::lock_shared(std::uint64_t, std::uint64_t, bool) { set_not_supported(Common::site_tag(kUnit, 3)); }

void o_file::flush() {}

void ro_file::lock_exclusive(std::uint64_t, std::uint64_t, bool) {
  set_not_supported(Common::site_tag(kUnit, 4));
}

void read_exact(i_file& file, void* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  file.read(buffer, count, done);
  // An error the read has set itself is more exact than the end of the file, so it is kept.
  if (!file.failed() && done < count) {
    file.set_error(Common::Error(Common::site_tag(kUnit, 5), kEndOfFile, Msg::kEndOfFile.text()));
  }
}

void write_exact(o_file& file, const void* buffer, std::uint32_t count) {
  std::uint32_t done = 0;
  file.write(buffer, count, done);
  if (!file.failed() && done < count) {
    file.set_error(Common::Error(Common::site_tag(kUnit, 6), kDiskFull, Msg::kDiskFull.text()));
  }
}

std::int64_t read_to_end(i_file& file) {
  // Small enough for the stack, so the reads allocate nothing.
  unsigned char block[16384];
  std::int64_t total = 0;
  // done starts at 1 only to enter the loop; total grows after each read, so that 1 is not
  // counted. 20000 bytes give 16384 + 3616 + 0.
  for (std::uint32_t done = 1; done > 0 && !file.failed(); total += done) file.read(block, sizeof block, done);
  return file.failed() ? -1 : total;
}

Common::Error copy(i_file* source, o_file* destination, std::uint64_t& total) {
  total = 0;
  if (!source) return Common::Error(Common::site_tag(kUnit, 7), kReadError, Msg::kReadFailed.text());
  if (!destination) return Common::Error(Common::site_tag(kUnit, 8), kWriteError, Msg::kWriteFailed.text());
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kCopyBufferSize]);
  if (!buffer) return Common::Error(Common::site_tag(kUnit, 9), kOutOfMemory, Msg::kOutOfMemory.text());
  for (;;) {
    std::uint32_t done = 0;
    source->read(buffer.get(), kCopyBufferSize, done);
    if (source->failed()) return source->error();
    // The final empty read lets a source that checks its data at the end
    // (a ZIP entry's CRC) report a mismatch.
    if (done == 0) return Common::Error();
    write_exact(*destination, buffer.get(), done);
    if (destination->failed()) return destination->error();
    // Counted only after a complete write, so after a failure total leaves out the block that
    // failed.
    total += done;
  }
}

}  // namespace Fs
