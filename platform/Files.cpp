// SPDX-License-Identifier: Apache-2.0
#include "platform/Files.h"

#include "platform/Interrupts.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

static_assert(sizeof(off_t) == sizeof(std::int64_t), "file offsets must not be cut to 32 bits");

namespace Platform {

namespace {

// Runs the call again while a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

int open_flags(FileAccess access, FileDisposition disposition) {
  int flags = O_CLOEXEC;
  switch (access) {
    case FileAccess::read: flags |= O_RDONLY; break;
    case FileAccess::write: flags |= O_WRONLY; break;
    case FileAccess::read_write: flags |= O_RDWR; break;
  }
  if (disposition == FileDisposition::create_always) flags |= O_CREAT | O_TRUNC;
  return flags;
}

// A lock that waits for another holder ends on an interrupt signal instead
// of waiting on: the run is being stopped. Other signals do not end it.
bool set_range(int file, int command, struct flock& range) {
  for (;;) {
    if (command == F_OFD_SETLKW && pending_interrupt() != 0) {
      errno = EINTR;
      return false;
    }
    if (fcntl(file, command, &range) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// One range change: type is F_RDLCK, F_WRLCK or F_UNLCK.
bool change_range(int file, std::uint64_t position, std::uint64_t length, short type, int command) {
  constexpr auto kLargest = static_cast<std::uint64_t>(INT64_MAX);
  if (position > kLargest) {
    errno = EINVAL;
    return false;
  }
  // An l_len of 0 would mean "to the end of the file, however far it grows".
  length = std::min(length, kLargest - position);
  if (length == 0) return true;
  struct flock range = {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = static_cast<off_t>(position);
  range.l_len = static_cast<off_t>(length);
  return set_range(file, command, range);
}

bool is_directory(int file) {
  struct stat status;
  return fstat(file, &status) == 0 && S_ISDIR(status.st_mode);
}

// Refuses a directory that was opened as a file: it opens for reading on
// Linux but cannot be read as one.
int only_files(int file) {
  if (file != -1 && is_directory(file)) {
    close(file);
    errno = EISDIR;
    return -1;
  }
  return file;
}

bool same_file(const struct stat& first, const struct stat& second) {
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// This user's own, and nobody else may enter or change it.
bool is_private(int directory) {
  struct stat status;
  return fstat(directory, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 077) == 0;
}

// Whatever is mounted at /proc decides what its paths lead to: only the
// system's own process file system tells about this process.
bool is_procfs(const char* path) {
  struct statfs system;
  return statfs(path, &system) == 0 && system.f_type == PROC_SUPER_MAGIC;
}

// The descriptor links are the system's own, and the directory's leads to
// the directory itself.
bool reached_through_proc(int directory) {
  struct stat held;
  struct stat named;
  return is_procfs("/proc/self/fd") && fstat(directory, &held) == 0 &&
         stat(descriptor_path(directory).c_str(), &named) == 0 && same_file(held, named);
}

// Removes name in parent, only while it is the directory held: ENOENT when
// the name leads elsewhere or nowhere.
bool remove_named_directory(int parent, const char* name, int directory) {
  struct stat held;
  struct stat named;
  if (fstat(directory, &held) != 0) return false;
  if (fstatat(parent, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(held, named)) {
    errno = ENOENT;
    return false;
  }
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int open_file(const char* path, FileAccess access, FileDisposition disposition) {
  return only_files(retry_interrupted([&] { return open(path, open_flags(access, disposition), 0600); }));
}

void close_file(int file) {
  // Linux releases the descriptor even when close is interrupted, so it is
  // not repeated.
  close(file);
}

long read_file(int file, void* buffer, std::size_t count) {
  return retry_interrupted([&] { return static_cast<long>(read(file, buffer, count)); });
}

long write_file(int file, const void* buffer, std::size_t count) {
  return retry_interrupted([&] { return static_cast<long>(write(file, buffer, count)); });
}

std::int64_t seek_file(int file, std::int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::begin ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  return lseek(file, offset, whence);
}

bool truncate_file(int file, std::uint64_t length) {
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  return retry_interrupted([&] { return ftruncate(file, static_cast<off_t>(length)); }) == 0;
}

bool sync_file(int file) {
  if (retry_interrupted([&] { return fsync(file); }) == 0) return true;
  return errno == EINVAL;
}

bool lock_range(int file, std::uint64_t position, std::uint64_t length, LockKind kind, bool wait) {
  const short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  return change_range(file, position, length, type, wait ? F_OFD_SETLKW : F_OFD_SETLK);
}

bool unlock_range(int file, std::uint64_t position, std::uint64_t length) {
  return change_range(file, position, length, F_UNLCK, F_OFD_SETLK);
}

bool remove_file(const char* path) { return unlink(path) == 0; }

bool readable_by_others(int file) {
  struct stat status;
  return fstat(file, &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

bool replace_file(const char* path, std::string_view contents) {
  // Beside the target, so the rename stays inside one file system; the
  // suffix keeps a collector that reads "*.prom" away from the half-written file.
  std::string temporary = std::string(path) + ".XXXXXX";
  const int file = mkostemp(temporary.data(), O_CLOEXEC);
  if (file < 0) return false;
  bool written = fchmod(file, 0644) == 0;
  while (written && !contents.empty()) {
    const long count = write_file(file, contents.data(), contents.size());
    written = count > 0;
    if (written) contents.remove_prefix(static_cast<std::size_t>(count));
  }
  written = written && sync_file(file);
  const int saved = errno;
  close_file(file);
  if (written && rename(temporary.c_str(), path) == 0) return true;
  const int failure = written ? errno : saved;
  unlink(temporary.c_str());
  errno = failure;
  return false;
}

namespace {

bool owned_by_user_or_root(const struct stat& status) { return status.st_uid == geteuid() || status.st_uid == 0; }

bool writable_by_others(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

FileSafety file_safety(int file, const char* directory) {
  struct stat status;
  if (fstat(file, &status) != 0) return FileSafety::unknown;
  if (!owned_by_user_or_root(status)) return FileSafety::foreign_owner;
  if (writable_by_others(status)) return FileSafety::open_to_writers;
  // Where others may create names, a sticky directory still keeps them from
  // removing or renaming this user's files.
  if (stat(directory, &status) != 0) return FileSafety::unknown;
  if (!owned_by_user_or_root(status)) return FileSafety::foreign_directory;
  if (writable_by_others(status) && (status.st_mode & S_ISVTX) == 0) return FileSafety::directory_open_to_writers;
  return FileSafety::safe;
}

int open_directory(const char* path) {
  return retry_interrupted([&] { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
}

int open_private_directory_at(int parent, const char* name, WhenRefused refused) {
  const int directory =
      retry_interrupted([&] { return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
  if (directory == -1) return -1;
  const int refusal = !is_private(directory) ? EACCES : !reached_through_proc(directory) ? EXDEV : 0;
  if (refusal == 0) return directory;
  if (refused == WhenRefused::remove) remove_named_directory(parent, name, directory);
  close(directory);
  errno = refusal;
  return -1;
}

bool make_directory_at(int parent, const char* name) {
  return retry_interrupted([&] { return mkdirat(parent, name, 0700); }) == 0;
}

int open_file_at(int directory, const char* name, FileAccess access, FileDisposition disposition) {
  return only_files(retry_interrupted(
      [&] { return openat(directory, name, open_flags(access, disposition) | O_NOFOLLOW, 0600); }));
}

bool remove_file_at(int directory, const char* name) { return unlinkat(directory, name, 0) == 0; }

std::string descriptor_path(int directory) { return "/proc/self/fd/" + std::to_string(directory); }

bool remove_directory_at(int parent, const char* name, int directory) {
  if (remove_named_directory(parent, name, directory)) return true;
  struct stat held;
  if (errno != ENOENT || fstat(directory, &held) != 0) return false;
  // Moved: looked for among the entries of the directory that holds it now.
  const int holder = retry_interrupted([&] { return openat(directory, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (holder == -1) return false;
  DIR* entries = fdopendir(holder);
  if (entries == nullptr) {
    close(holder);
    return false;
  }
  bool removed = false;
  int failure = ENOENT;
  while (const dirent* entry = readdir(entries)) {
    if (entry->d_ino != held.st_ino) continue;
    removed = remove_named_directory(holder, entry->d_name, directory);
    failure = errno;
    if (removed || failure != ENOENT) break;
  }
  closedir(entries);
  errno = failure;
  return removed;
}

bool make_directory(const char* path) { return mkdir(path, 0700) == 0; }

bool remove_directory(const char* path) { return rmdir(path) == 0; }

bool list_directory(const char* path, std::vector<std::string>& names) {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path), closedir);
  if (!directory) return false;
  names.clear();
  errno = 0;
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return errno == 0;
}

bool parent_is_directory(const char* path) {
  const int saved = errno;
  const std::string_view name(path);
  const std::size_t slash = name.rfind('/');
  const std::string parent = slash == std::string_view::npos ? "."
                             : slash == 0                    ? "/"
                                                             : std::string(name.substr(0, slash));
  struct stat status;
  const bool directory = stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  errno = saved;
  return directory;
}

std::string working_directory() {
  std::unique_ptr<char, decltype(&free)> text(getcwd(nullptr, 0), &free);
  return text ? std::string(text.get()) : std::string();
}

bool is_running_executable(int file) {
  struct stat opened;
  struct stat running;
  return is_procfs("/proc/self") && fstat(file, &opened) == 0 && stat("/proc/self/exe", &running) == 0 &&
         same_file(opened, running);
}

std::string executable_path() {
  std::unique_ptr<char, decltype(&free)> text(realpath("/proc/self/exe", nullptr), &free);
  return text ? std::string(text.get()) : std::string();
}

std::string temp_directory() {
  const char* value = getenv("TMPDIR");
  return value && *value ? std::string(value) : std::string("/tmp");
}

}  // namespace Platform
