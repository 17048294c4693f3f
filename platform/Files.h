#pragma once
// Files and directories of the operating system, by byte-string path.
//
// Every call that fails returns its failure value (-1, false or an empty
// string) and leaves the system's error code in errno for the caller to map;
// calls interrupted by a signal are repeated here, so EINTR never comes out.

#include <cstddef>
#include <cstdint>
#include <string>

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

bool remove_file(const char* path);
// The directory gets owner-only access.
bool make_directory(const char* path);
bool remove_directory(const char* path);

// The process's current directory, or empty.
std::string working_directory();
// The absolute path of the running executable, symbolic links resolved, or
// empty.
std::string executable_path();
// $TMPDIR when it is set and not empty, else "/tmp".
std::string temp_directory();

}  // namespace Platform
