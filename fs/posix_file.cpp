// SPDX-License-Identifier: Apache-2.0
#include "fs/posix_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "common/SiteTag.h"
#include "common/SystemError.h"
#include "messages/Messages.h"
#include "platform/Files.h"

namespace Fs {

namespace {

// Carries out reads, writes, seeks, syncs, truncation and byte-range locks on one descriptor
// through the Platform calls, and turns their failures into the object's error state. Results come
// back through counts or positions, so a caller learns of a failure from that state. Read, write,
// flush and set_end do nothing once it is set, while seeks and locks still run. Each failure is
// built from errno directly after the failing call and carries its own site number, 1 to 12,
// combined with this constant.
constexpr std::uint32_t kUnit = 0xF5000004;
namespace Msg = TextFormat::Msg;

// Below this a read that runs short of system resources is not split further.
constexpr std::uint32_t kSmallestReadChunk = 4096;

// Adding one before halving would wrap at 0xFFFFFFFF; this form gives 0x80000000. A value of 1
// stays 1, so callers that shrink in a loop need their own stopping point.
std::uint32_t half_rounded_up(std::uint32_t value) { return value / 2 + value % 2; }

bool out_of_resources(int system_code) { return system_code == ENOMEM || system_code == ENOBUFS; }

// A full device: a smaller piece may still fit.
bool device_full(int system_code) { return system_code == ENOSPC || system_code == EDQUOT; }

// A range another open holds (EAGAIN) is the lock violation; failures the
// table knows keep their own codes.
void set_lock_failure(posix_file& file, std::uint32_t site) {
  file.set_error(
      Common::from_last_error(Common::site_tag(kUnit, site), "fcntl", kLockFailed, Msg::kLockFailed.text()));
}

}  // namespace

// No failure is reported from here; a caller that must know its data reached the device calls
// flush() first.
posix_file::~posix_file() { Platform::close_file(descriptor_); }

void posix_file::read(void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (failed()) return;
  auto* bytes = static_cast<unsigned char*>(buffer);
  std::uint32_t chunk = count;
  while (done < count) {
    std::uint32_t request = std::min(chunk, count - done);
    // May return fewer bytes than requested, so the loop keeps its own running total in done.
    long got = Platform::read_file(descriptor_, bytes + done, request);
    // A range held by a mandatory lock may be free a moment later.
    if (got < 0 && errno == EAGAIN) got = Platform::read_file(descriptor_, bytes + done, request);
    if (got < 0) {
      if (out_of_resources(errno) && request > kSmallestReadChunk) {
        // The smaller chunk stays in force for the rest of this call. A refused request of 10000
        // is retried as 5000, then as 4096; a refusal at that size is reported as a read error.
        chunk = std::max(half_rounded_up(request), kSmallestReadChunk);
        continue;
      }
      set_error(Common::from_last_error(Common::site_tag(kUnit, 1), "read", kReadError, Msg::kReadFailed.text()));
      return;
    }
    done += static_cast<std::uint32_t>(got);
    // A short read ends the call without an error, so the caller sees the end of the file only as
    // done being less than count.
    if (static_cast<std::uint32_t>(got) < request) return;
  }
}

void posix_file::write(const void* buffer, std::uint32_t count, std::uint32_t& done) {
  done = 0;
  if (failed()) return;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::uint32_t chunk = count;
  int full_device_code = 0;
  while (done < count) {
    std::uint32_t request = std::min(chunk, count - done);
    long written = Platform::write_file(descriptor_, bytes + done, request);
    if (written < 0) {
      if (!device_full(errno)) {
        set_error(Common::from_last_error(Common::site_tag(kUnit, 2), "write", kWriteError, Msg::kWriteFailed.text()));
        return;
      }
      // Remembered because later, smaller attempts may overwrite errno before the loop gives up.
      full_device_code = errno;
      written = 0;
    }
    if (written == 0) {
      // One byte cannot be split, and this stop keeps the loop finite. If only 3 of 8 bytes fit,
      // requests of 8 and 4 fail, 2 is written, 2 fails, 1 is written, 1 fails, and done is 3.
      if (request < 2) break;
      chunk = half_rounded_up(request);
      continue;
    }
    done += static_cast<std::uint32_t>(written);
  }
  // Stopping on a full device is a failure, whatever the caller checks.
  if (done < count && full_device_code != 0) {
    // from_last_error takes its code from errno, so the remembered one is put back first.
    errno = full_device_code;
    set_error(Common::from_last_error(Common::site_tag(kUnit, 3), "write", kDiskFull, Msg::kDiskFull.text()));
  }
}

void posix_file::flush() {
  if (failed()) return;
  if (!Platform::sync_file(descriptor_)) {
    set_error(Common::from_last_error(Common::site_tag(kUnit, 4), "fsync", kWriteError, Msg::kWriteFailed.text()));
  }
}

namespace {

std::uint64_t seek_or_fail(posix_file& file, int descriptor, std::int64_t offset, Platform::SeekOrigin origin,
                           std::uint64_t site_tag) {
  std::int64_t position = Platform::seek_file(descriptor, offset, origin);
  if (position < 0) {
    file.set_error(Common::from_last_error(site_tag, "lseek", kSeekError, Msg::kSeekFailed.text()));
    // Zero is also a valid position, so only the error state tells a failure from the start of the
    // file.
    return 0;
  }
  return static_cast<std::uint64_t>(position);
}

}  // namespace

std::uint64_t posix_file::seek(std::uint64_t position) {
  // A larger value would turn negative in the cast to the signed offset. No system call has run at
  // this point, so errno is set by hand.
  if (position > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    set_error(Common::from_last_error(Common::site_tag(kUnit, 5), "lseek", kSeekError, Msg::kSeekFailed.text()));
    return 0;
  }
  return seek_or_fail(*this, descriptor_, static_cast<std::int64_t>(position), Platform::SeekOrigin::begin,
                      Common::site_tag(kUnit, 6));
}

std::uint64_t posix_file::seek_from_current(std::int64_t offset) {
  return seek_or_fail(*this, descriptor_, offset, Platform::SeekOrigin::current, Common::site_tag(kUnit, 7));
}

std::uint64_t posix_file::seek_from_end(std::int64_t offset) {
  return seek_or_fail(*this, descriptor_, offset, Platform::SeekOrigin::end, Common::site_tag(kUnit, 8));
}

void posix_file::set_end(std::uint64_t position) {
  if (failed()) return;
  // Leaves the file position at the new end and refuses positions above INT64_MAX before anything
  // is truncated.
  seek(position);
  if (failed()) return;
  if (!Platform::truncate_file(descriptor_, position)) {
    set_error(Common::from_last_error(Common::site_tag(kUnit, 9), "ftruncate", kWriteError, Msg::kWriteFailed.text()));
  }
}

void posix_file::lock_shared(std::uint64_t position, std::uint64_t length, bool wait) {
  if (!Platform::lock_range(descriptor_, position, length, Platform::LockKind::shared, wait)) {
    set_lock_failure(*this, 10);
  }
}

void posix_file::lock_exclusive(std::uint64_t position, std::uint64_t length, bool wait) {
  if (!Platform::lock_range(descriptor_, position, length, Platform::LockKind::exclusive, wait)) {
    set_lock_failure(*this, 11);
  }
}

void posix_file::unlock(std::uint64_t position, std::uint64_t length) {
  // Runs even on a file that has already failed, so a range locked earlier can still be released.
  if (!Platform::unlock_range(descriptor_, position, length)) set_lock_failure(*this, 12);
}

std::unique_ptr<Platform::FileView> posix_file::map(std::uint64_t offset, std::size_t length) {
  // The error state is neither consulted nor changed here; the caller has only the returned view
  // to judge by.
  return Platform::map_file_range(descriptor_, offset, length);
}

bool posix_file::is_running_executable() { return Platform::is_running_executable(descriptor_); }

}  // namespace Fs
