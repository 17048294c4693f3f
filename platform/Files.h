// SPDX-License-Identifier: Apache-2.0
#pragma once
// Files and directories of the operating system, by byte-string path.
//
// Every call that fails returns its failure value (-1, false or an empty
// string) and leaves the system's error code in errno for the caller to map;
// calls interrupted by a signal are repeated here, so EINTR never comes out.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class FileAccess { read, write, read_write };

enum class FileDisposition {
  open_existing,
  // Creates the file (owner read-write only) or empties an existing one.
  create_always,
};

enum class SeekOrigin { begin, current, end };

// A file descriptor, or -1. Opening a directory fails with EISDIR, so only
// files come back.
int open_file(const char* path, FileAccess access, FileDisposition disposition);
void close_file(int file);
// The number of bytes read (0 at the end), or -1.
long read_file(int file, void* buffer, std::size_t count);
// The number of bytes written, or -1.
long write_file(int file, const void* buffer, std::size_t count);
// The new position, or -1.
std::int64_t seek_file(int file, std::int64_t offset, SeekOrigin origin);
bool truncate_file(int file, std::uint64_t length);
// Pushes the file's data to the device. Files that cannot be synchronised
// (pipes, character devices) hold nothing to push and succeed.
bool sync_file(int file);

enum class LockKind { shared, exclusive };

// Byte-range locks held by the open file description, so that two opens of
// one file conflict even inside one process. Without wait a range another
// open holds fails at once with EAGAIN; with wait, an interrupt signal (see
// Interrupts.h) ends the wait with EINTR. A length of 0 locks nothing and
// succeeds; a range past the largest file offset is cut there.
bool lock_range(int file, std::uint64_t position, std::uint64_t length, LockKind kind, bool wait);
bool unlock_range(int file, std::uint64_t position, std::uint64_t length);

bool remove_file(const char* path);

// Puts contents at path so that a reader sees the old file or the new one
// whole, never a part: the new file is written in the same directory
// without a name where the file system allows (O_TMPFILE), pushed to the
// device, and only then given a name and renamed over path, so a process
// killed on the way leaves nothing behind. The new file is readable by all
// and writable by its owner (a collector of another user reads it). Only a
// regular file or a symbolic link (replaced itself, never followed) is
// replaced: a device, FIFO, directory or socket at path is left alone.
// On failure path is left as it was, errno telling why.
enum class Replacement { done, not_a_file, failed };
Replacement replace_file(const char* path, std::string_view contents);
// As replace_file, for a name in the held directory.
Replacement replace_file_at(int directory, const char* name, std::string_view contents);
// The same for contents written in pieces, never held whole: the writer
// calls put with each piece; put is false once writing failed, and the
// replacement then fails.
using ContentsWriter = std::function<void(const std::function<bool(std::string_view)>& put)>;
Replacement replace_file(const char* path, const ContentsWriter& contents);
Replacement replace_file_at(int directory, const char* name, const ContentsWriter& contents);

// What fstat tells of an open file, as far as a judge of it needs.
struct FileStatus {
  bool regular = false;
  std::uint32_t owner = 0;
  std::uint64_t links = 0;
  std::uint64_t size = 0;
};
bool file_status(int file, FileStatus& status);

// Opens an existing file for reading as one that is judged before it is
// read: a FIFO does not wait for a writer, a terminal does not become the
// controlling one, and a directory opens too, for the judge to refuse.
int open_file_to_judge(const char* path);
// As open_file_to_judge, for a name in the held directory, and never
// through a symbolic link (ELOOP).
int open_file_at_to_judge(int directory, const char* name);
// Whether a system error code says the name leads nowhere (ENOENT), or is
// a symbolic link the call would not follow (ELOOP).
bool names_nothing(int system_code);
bool is_refused_link(int system_code);
// The directory at path held open, reached without following a symbolic
// link in any of its components (ELOOP or ENOTDIR otherwise): its path
// cannot be turned elsewhere by whoever owns a directory on the way.
int open_directory_without_links(const char* path);

// Whether an open file may hold a secret or decide what is trusted, by the
// rule OpenSSH applies to a private key: a regular file of this user or
// root, written by its owner alone, read by nobody but its owner and the
// members of this user's own group (root:nagios 0640 serves the user nagios).
enum class PrivateFileFault {
  none,
  not_regular,
  // The file belongs to neither this user nor root.
  foreign_owner,
  // Group or others may write to the file.
  open_to_writers,
  // Others, or a group that is not this user's own, may read the file.
  open_to_readers,
  // The file cannot be examined.
  unknown,
};

PrivateFileFault private_file_fault(int file);

// Whether a file may be taken for one of the program's own (a resource that
// replaces the archive's), by the rule OpenSSH and sudo apply to their own
// files: only this user or root could have written it.
enum class FileSafety {
  safe,
  // The file belongs to neither this user nor root.
  foreign_owner,
  // Group or others may write to the file.
  open_to_writers,
  // The name is a symbolic link of neither this user nor root: whoever
  // made it chose the file it leads to.
  foreign_link,
  // Its directory belongs to neither this user nor root.
  foreign_directory,
  // Group or others may write to its directory, which is not sticky.
  directory_open_to_writers,
  // The file or its directory cannot be examined.
  unknown,
};

// Judges the open file, the name it was opened by (path) when that is a
// symbolic link, and the directory that holds the name; unknown when the
// name no longer leads to the open file.
FileSafety file_safety(int file, const char* path);

// Directories held open by descriptor: the names given with one are looked
// up in the directory that was opened, wherever it has been moved since and
// whatever now has its old path.

// The directory at path, held open to look names up in; -1 otherwise.
int open_directory(const char* path);
// What open_private_directory_at does with a directory its checks refuse:
// keeps it, or removes it while the name still leads to it (one just made,
// which a file system that invents owners or modes would otherwise leave
// behind on every run).
enum class WhenRefused { keep, remove };
// The directory name in the held parent, held open, when it is this user's
// own, nobody else may enter or change it, and descriptor_path leads to it;
// -1 otherwise (a symbolic link or a file fails with ENOTDIR, another owner
// or access bits for others with EACCES, a /proc that is not this system's
// own with EXDEV).
int open_private_directory_at(int parent, const char* name, WhenRefused refused);
// Makes the directory name in the held parent, with owner-only access.
bool make_directory_at(int parent, const char* name);
// As open_file, for a name in the held directory.
int open_file_at(int directory, const char* name, FileAccess access, FileDisposition disposition);
bool remove_file_at(int directory, const char* name);
// The path that reaches the held directory through this process's table of
// open descriptors, for a library that takes only paths.
std::string descriptor_path(int directory);
// Removes the held directory, which must be empty: under name in parent
// while that leads to it, else under the name it has now in the directory
// that holds it now; fails with ENOENT when no name leads to it any more.
bool remove_directory_at(int parent, const char* name, int directory);

// What holds the last name of path: "." for a bare name, "/" for "/name".
std::string path_directory(const std::string& path);
// The last name of path, after its last '/'.
std::string path_name(const std::string& path);

// The directory gets owner-only access.
bool make_directory(const char* path);
bool remove_directory(const char* path);
// The names in the directory at path, "." and ".." left out, in no order.
bool list_directory(const char* path, std::vector<std::string>& names);
// Whether everything of path before its last '/' names a directory (the root
// for "/name"); errno is left as it was, so a caller can ask after a failure.
bool parent_is_directory(const char* path);

// The process's current directory, or empty.
std::string working_directory();
// Whether the open file is the running executable, which cannot be written
// while it runs (ETXTBSY): its mapped pages cannot change or vanish under the
// reader, as those of any other file can. False when /proc does not tell.
bool is_running_executable(int file);
// The absolute path of the running executable, symbolic links resolved, or
// empty.
std::string executable_path();
// $TMPDIR when it is set and not empty, else "/tmp".
std::string temp_directory();

}  // namespace Platform
