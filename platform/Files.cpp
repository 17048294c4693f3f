// SPDX-License-Identifier: Apache-2.0
#include "platform/Files.h"

#include "platform/Interrupts.h"
#include "platform/Random.h"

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

// Wraps the Linux calls that open, lock, replace, judge and remove files and directories, keeping
// no state of its own. Results travel as a return value plus errno, so cleanup that follows a
// failure usually saves errno and puts it back. Replacing a file goes from replaceable through
// written_beside, which writes and syncs the contents under a fresh neighbour name, to a rename
// over the target. The judging functions start from fstat on an open descriptor, so their answer
// is about the file actually held, whatever its path leads to later. Functions ending in _at look
// names up in a directory the caller holds open.
static_assert(sizeof(off_t) == sizeof(std::int64_t), "file offsets must not be cut to 32 bits");

namespace Platform {

namespace {

// Runs the call again while a signal interrupts it.
template <typename Call>
auto retry_interrupted(Call call) {
  // Takes the call's own type, so one helper serves int descriptors and the long counts of read
  // and write; -1 must be the call's failure value.
  decltype(call()) result;
  do {
    result = call();
  } while (result == -1 && errno == EINTR);
  return result;
}

int open_flags(FileAccess access, FileDisposition disposition) {
  // Keeps the descriptor from passing to a program started with exec.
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
    // Asked before each attempt, so a signal that came before the first fcntl counts as well as
    // one that broke it off with EINTR.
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
  // Checked first, because a larger position would make the subtraction below wrap round and the
  // cast to off_t turn negative.
  if (position > kLargest) {
    errno = EINVAL;
    return false;
  }
  // An l_len of 0 would mean "to the end of the file, however far it grows".
  length = std::min(length, kLargest - position);
  // Reached with a length of 0, or with position at INT64_MAX itself, where the cut leaves no
  // bytes.
  if (length == 0) return true;
  // The zeroed struct matters: locks of the open file description demand l_pid 0 and fail with
  // EINVAL otherwise.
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
    // Set after close, which could overwrite it.
    errno = EISDIR;
    return -1;
  }
  return file;
}

bool same_file(const struct stat& first, const struct stat& second) {
  // Inode numbers repeat between file systems, so the device must match too.
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// This user's own, and nobody else may enter or change it.
bool is_private(int directory) {
  struct stat status;
  // The mask keeps the group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and is
  // refused.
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
  // AT_REMOVEDIR makes this act as rmdir, so a directory that still has entries stays and the call
  // fails.
  return unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

}  // namespace

int open_file(const char* path, FileAccess access, FileDisposition disposition) {
  // Mode 0600 counts only when the file is created here; an existing file keeps its mode.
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

// May write fewer bytes than asked; a caller that needs them all must loop, as write_report does.
long write_file(int file, const void* buffer, std::size_t count) {
  return retry_interrupted([&] { return static_cast<long>(write(file, buffer, count)); });
}

std::int64_t seek_file(int file, std::int64_t offset, SeekOrigin origin) {
  int whence = origin == SeekOrigin::begin ? SEEK_SET : origin == SeekOrigin::current ? SEEK_CUR : SEEK_END;
  return lseek(file, offset, whence);
}

bool truncate_file(int file, std::uint64_t length) {
  // A larger length would turn negative in the cast to off_t.
  if (length > static_cast<std::uint64_t>(INT64_MAX)) {
    errno = EINVAL;
    return false;
  }
  return retry_interrupted([&] { return ftruncate(file, static_cast<off_t>(length)); }) == 0;
}

bool sync_file(int file) {
  if (retry_interrupted([&] { return fsync(file); }) == 0) return true;
  // EINVAL is how fsync answers for a descriptor that cannot be synchronised; other errors, such
  // as EIO, stay failures.
  return errno == EINVAL;
}

bool lock_range(int file, std::uint64_t position, std::uint64_t length, LockKind kind, bool wait) {
  // The kernel wants a descriptor open for reading for a shared lock and one open for writing for
  // an exclusive lock, else EBADF.
  const short type = kind == LockKind::shared ? F_RDLCK : F_WRLCK;
  return change_range(file, position, length, type, wait ? F_OFD_SETLKW : F_OFD_SETLK);
}

bool unlock_range(int file, std::uint64_t position, std::uint64_t length) {
  // The command that does not wait skips the interrupt check in set_range, so ranges can still be
  // released while the run is being stopped.
  return change_range(file, position, length, F_UNLCK, F_OFD_SETLK);
}

bool remove_file(const char* path) { return unlink(path) == 0; }

namespace {

// Nothing, a regular file or a symbolic link; when the name cannot be
// examined, the steps that follow fail with the reason.
bool replaceable(int directory, const char* name) {
  struct stat status;
  return fstatat(directory, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(status.st_mode) ||
         S_ISLNK(status.st_mode);
}

bool write_report(int file, const ContentsWriter& contents) {
  // The file was created with 0600; fchmod sets the final mode exactly, since the umask does not
  // apply to it.
  bool written = fchmod(file, 0644) == 0;
  contents([&](std::string_view piece) {
    // Loops over short writes: a 10-byte piece of which 4 were written goes round again with the
    // other 6. Once written is false it stays false, so later pieces are skipped even if the
    // writer ignores what put returns.
    while (written && !piece.empty()) {
      const long count = write_file(file, piece.data(), piece.size());
      // A count of 0 is taken as a failure too, or the loop could spin without progress.
      written = count > 0;
      if (written) piece.remove_prefix(static_cast<std::size_t>(count));
    }
    return written;
  });
  return written && sync_file(file);
}

// A name beside name for the finished file, from the random source: the
// suffix keeps a collector that reads "*.prom" away from it.
std::string neighbour_name(const char* name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  system_random_bytes(bytes, sizeof bytes);
  std::string neighbour = std::string(name) + ".";
  // sizeof counts the terminating zero, so the divisor is 62, the number of letters: byte 200
  // gives index 14, the letter o. The zero itself can never be picked.
  for (const unsigned char byte : bytes) neighbour.push_back(kLetters[byte % (sizeof kLetters - 1)]);
  return neighbour;
}

// Bounds the retries after a name that is already taken; other errors end the loops at once.
constexpr int kNameAttempts = 16;

// Gives the written file without a name a fresh name beside name; empty on
// failure.
std::string link_beside(int file, int directory, const char* name) {
  const std::string source = descriptor_path(file);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string neighbour = neighbour_name(name);
    // AT_SYMLINK_FOLLOW goes through the /proc link to the open file; without it the link itself
    // would be the source. linkat never replaces an existing name, so a collision shows as EEXIST.
    if (linkat(AT_FDCWD, source.c_str(), directory, neighbour.c_str(), AT_SYMLINK_FOLLOW) == 0) return neighbour;
    if (errno != EEXIST) break;
  }
  return "";
}

// A file of a fresh name beside name, made here and nowhere else (no link
// followed, no name taken over); -1 on failure.
int create_beside(int directory, const char* name, std::string& neighbour) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The caller's string is left with the name tried last, which written_beside returns or
    // unlinks.
    neighbour = neighbour_name(name);
    const int file = retry_interrupted([&] {
      return openat(directory, neighbour.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (file >= 0 || errno != EEXIST) return file;
  }
  return -1;
}

// The written file under a fresh name beside name; empty on failure.
// Without O_TMPFILE (a file system that has none), it is named from the start.
std::string written_beside(int directory, const char* name, const ContentsWriter& contents) {
  int file = retry_interrupted([&] { return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
  if (file >= 0) {
    const bool written = write_report(file, contents);
    // Linked while the descriptor is still open: closing a file that has no name discards it.
    // write_report has synced the contents by then, so the name never shows a half-written file.
    std::string neighbour = written ? link_beside(file, directory, name) : "";
    const int saved = errno;
    close_file(file);
    errno = saved;
    return neighbour;
  }
  // EISDIR comes from kernels that do not know O_TMPFILE and see a directory opened for writing.
  // Other errors would not be cured by a named file, so they end here.
  if (errno != EOPNOTSUPP && errno != EISDIR) return "";
  std::string neighbour;
  file = create_beside(directory, name, neighbour);
  if (file < 0) return "";
  const bool written = write_report(file, contents);
  const int saved = errno;
  close_file(file);
  if (written) return neighbour;
  // This file had a name from the start, so a failed write must remove it.
  unlinkat(directory, neighbour.c_str(), 0);
  errno = saved;
  return "";
}

}  // namespace

std::string path_directory(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // The npos test must come first. "a/b" gives "a", "/a" gives "/", "a" gives "." and "a/" gives
  // "a".
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash rfind returns npos, and npos + 1 wraps to 0, so the whole path is the name; a
// path ending in a slash gives an empty one.
std::string path_name(const std::string& path) { return path.substr(path.rfind('/') + 1); }

namespace {

ContentsWriter whole(std::string_view contents) {
  // Captures the view and not the bytes, so the contents must outlive the writer; both callers use
  // it up within their own call.
  return [contents](const std::function<bool(std::string_view)>& put) { put(contents); };
}

}  // namespace

Replacement replace_file_at(int directory, const char* name, std::string_view contents) {
  return replace_file_at(directory, name, whole(contents));
}

Replacement replace_file(const char* path, std::string_view contents) { return replace_file(path, whole(contents)); }

Replacement replace_file_at(int directory, const char* name, const ContentsWriter& contents) {
  // Asked before anything is written, so a refused target costs no neighbour file.
  if (!replaceable(directory, name)) return Replacement::not_a_file;
  const std::string neighbour = written_beside(directory, name, contents);
  if (neighbour.empty()) return Replacement::failed;
  // Asked again because the writer may have run for long, and rename would replace a FIFO or
  // socket that took the name meanwhile.
  if (replaceable(directory, name) && renameat(directory, neighbour.c_str(), directory, name) == 0)
    return Replacement::done;
  const int failure = errno;
  // Either half of the condition above may have failed; asking once more tells a target of the
  // wrong kind from a failed rename.
  const bool refused = !replaceable(directory, name);
  unlinkat(directory, neighbour.c_str(), 0);
  errno = failure;
  return refused ? Replacement::not_a_file : Replacement::failed;
}

Replacement replace_file(const char* path, const ContentsWriter& contents) {
  // Held open for the whole replacement, so the new file and the rename use the same directory
  // even if its path changes.
  const int directory = open_directory(path_directory(path).c_str());
  if (directory < 0) return Replacement::failed;
  const Replacement replaced = replace_file_at(directory, path_name(path).c_str(), contents);
  const int saved = errno;
  close_file(directory);
  errno = saved;
  return replaced;
}

int open_file_at_to_judge(int directory, const char* name) {
  return retry_interrupted(
      [&] { return openat(directory, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
}

bool names_nothing(int system_code) { return system_code == ENOENT; }

bool is_refused_link(int system_code) { return system_code == ELOOP; }

// O_NOFOLLOW guards just the last component of a path, so each component is opened by itself,
// relative to the one before. "/a//b/." opens "/", then "a", then "b"; an empty path gives the
// current directory.
int open_directory_without_links(const char* path) {
  const std::string_view rest(path);
  int directory = retry_interrupted(
      [&] { return open(rest.starts_with('/') ? "/" : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  for (std::size_t begin = 0; directory >= 0 && begin < rest.size();) {
    std::size_t end = rest.find('/', begin);
    if (end == std::string_view::npos) end = rest.size();
    const std::string name(rest.substr(begin, end - begin));
    // After the last component this lies past the end of rest, which ends the loop.
    begin = end + 1;
    if (name.empty() || name == ".") continue;
    const int next = retry_interrupted(
        [&] { return openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); });
    const int saved = errno;
    // The previous directory is closed whether or not the next one opened; a failed open leaves
    // directory at -1, which ends the loop with openat's error in errno.
    close_file(directory);
    errno = saved;
    directory = next;
  }
  return directory;
}

bool file_status(int file, FileStatus& status) {
  struct stat facts;
  if (fstat(file, &facts) != 0) return false;
  status.regular = S_ISREG(facts.st_mode);
  status.owner = facts.st_uid;
  status.links = facts.st_nlink;
  status.size = static_cast<std::uint64_t>(facts.st_size);
  return true;
}

namespace {

bool owned_by_user_or_root(const struct stat& status) { return status.st_uid == geteuid() || status.st_uid == 0; }

// 0644 has neither bit and passes; 0664 has the group's and counts as writable.
bool writable_by_others(const struct stat& status) { return (status.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

}  // namespace

int open_file_to_judge(const char* path) {
  return retry_interrupted([&] { return open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
}

// The first fault found is returned, so a file with several reports the earliest in this order.
PrivateFileFault private_file_fault(int file) {
  struct stat status;
  if (fstat(file, &status) != 0) return PrivateFileFault::unknown;
  if (!S_ISREG(status.st_mode)) return PrivateFileFault::not_regular;
  if (!owned_by_user_or_root(status)) return PrivateFileFault::foreign_owner;
  if (writable_by_others(status)) return PrivateFileFault::open_to_writers;
  // Only the effective group is compared, not the supplementary ones: a 0640 file of group 50 is
  // refused to a process whose effective group is 1000.
  const bool group_may_read = (status.st_mode & S_IRGRP) != 0 && status.st_gid != getegid();
  if (group_may_read || (status.st_mode & S_IROTH) != 0) return PrivateFileFault::open_to_readers;
  return PrivateFileFault::none;
}

FileSafety file_safety(int file, const char* path) {
  struct stat status;
  if (fstat(file, &status) != 0) return FileSafety::unknown;
  if (!owned_by_user_or_root(status)) return FileSafety::foreign_owner;
  if (writable_by_others(status)) return FileSafety::open_to_writers;
  struct stat name;
  if (lstat(path, &name) != 0) return FileSafety::unknown;
  // lstat describes the link itself, whose inode is never that of the open file, so a link is
  // judged by its owner and a plain name by identity.
  if (S_ISLNK(name.st_mode)) {
    if (!owned_by_user_or_root(name)) return FileSafety::foreign_link;
  } else if (!same_file(name, status)) {
    return FileSafety::unknown;
  }
  // Where others may create names, a sticky directory still keeps them from
  // removing or renaming this user's files.
  if (stat(path_directory(path).c_str(), &status) != 0) return FileSafety::unknown;
  if (!owned_by_user_or_root(status)) return FileSafety::foreign_directory;
  // A root-owned directory with mode 1777, as /tmp usually has, passes; 0777 does not.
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
  // Done before close, because the held descriptor is what the name is compared with. errno is set
  // last, so neither step can hide the refusal.
  if (refused == WhenRefused::remove) remove_named_directory(parent, name, directory);
  close(directory);
  errno = refusal;
  return -1;
}

// An existing name fails with EEXIST, so success means the directory was made by this call.
bool make_directory_at(int parent, const char* name) {
  return retry_interrupted([&] { return mkdirat(parent, name, 0700); }) == 0;
}

// Unlike open_file, refuses a symbolic link at name, with ELOOP.
int open_file_at(int directory, const char* name, FileAccess access, FileDisposition disposition) {
  return only_files(retry_interrupted(
      [&] { return openat(directory, name, open_flags(access, disposition) | O_NOFOLLOW, 0600); }));
}

bool remove_file_at(int directory, const char* name) { return unlinkat(directory, name, 0) == 0; }

// The text is good only inside this process and while the descriptor stays open: 7 gives
// "/proc/self/fd/7".
std::string descriptor_path(int directory) { return "/proc/self/fd/" + std::to_string(directory); }

bool remove_directory_at(int parent, const char* name, int directory) {
  if (remove_named_directory(parent, name, directory)) return true;
  struct stat held;
  // Only a name that no longer leads here starts the search; any other error, such as a directory
  // that is not empty, is final.
  if (errno != ENOENT || fstat(directory, &held) != 0) return false;
  // Moved: looked for among the entries of the directory that holds it now.
  const int holder = retry_interrupted([&] { return openat(directory, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (holder == -1) return false;
  // On success the stream owns holder and closedir closes it; on failure it must be closed here.
  DIR* entries = fdopendir(holder);
  if (entries == nullptr) {
    close(holder);
    return false;
  }
  bool removed = false;
  int failure = ENOENT;
  while (const dirent* entry = readdir(entries)) {
    // A quick filter by inode number; remove_named_directory then compares the device too, and its
    // ENOENT lets the search go on.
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
  // readdir returns null both at the end and on an error, and only errno tells them apart, so it
  // must start at 0.
  errno = 0;
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  return errno == 0;
}

bool parent_is_directory(const char* path) {
  const int saved = errno;
  const std::string parent = path_directory(path);
  struct stat status;
  // stat follows symbolic links, so a link to a directory counts as one.
  const bool directory = stat(parent.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
  errno = saved;
  return directory;
}

std::string working_directory() {
  // With a null buffer and size 0 getcwd allocates the text with malloc, hence free as the
  // deleter.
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
  // Fails, giving an empty string, when the executable's file has been deleted.
  std::unique_ptr<char, decltype(&free)> text(realpath("/proc/self/exe", nullptr), &free);
  return text ? std::string(text.get()) : std::string();
}

std::string temp_directory() {
  const char* value = getenv("TMPDIR");
  return value && *value ? std::string(value) : std::string("/tmp");
}

}  // namespace Platform
