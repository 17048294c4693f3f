// SPDX-License-Identifier: Apache-2.0
#pragma once
// Disk directories, and the process-wide starting points on disk.
//
// A posix_dir is only a path: making one never touches the disk, and a
// directory that does not exist shows when something is opened in it.

#include <string>
#include <utility>

#include "fs/directory.h"
#include "platform/Files.h"

namespace Fs {

class posix_dir : public rio_dir {
 public:
  // path is in directory form (ending with '/') or empty.
  explicit posix_dir(std::u16string path) noexcept : path_(std::move(path)) {}

  ri_file* open_file(const file_identifier& identifier) override;
  ri_file* open_file(iterator& position) override;
  ri_file* open_file(const char16_t* name, bool share_all) override;
  rio_dir* open_dir(const file_identifier& identifier) override;
  rio_dir* open_dir(iterator& position) override;
  rio_dir* open_dir(const char16_t* name) override;
  rio_dir* open_dir_of(const char16_t*& path) override;
  // kTempDir: $TMPDIR, else /tmp. kEmptyPathDir: the directory with the
  // empty path, in which only absolute names open.
  rio_dir* special_dir(std::uint32_t number) override;
  iterator* iterate_from(const file_identifier& identifier) override;
  iterator* find(const char16_t* name) override;
  iterator* iterate() override;
  const char16_t* path() override { return path_.c_str(); }
  int relation(i_dir* other) override;
  int compare_identifiers(const file_identifier& first, const file_identifier& second) override;
  bool is_separator(char16_t character) override { return character == u'/'; }
  char16_t separator() override { return u'/'; }
  bool store_flag() override { return true; }

  ro_file* open_file_for_write(const char16_t* name, bool share_all) override;
  ro_file* open_file_for_write(const file_identifier& identifier) override;
  ro_file* open_file_for_write(iterator& position) override;
  rio_file* open_file_rw(const file_identifier& identifier) override;
  rio_file* open_file_rw(iterator& position) override;
  rio_file* open_file_rw(const char16_t* name, bool share_all) override;
  // New files get owner-only read-write access.
  rio_file* create_file(const char16_t* name, bool share_all) override;
  void delete_file(const char16_t* name) override;
  void move(const char16_t* from, const char16_t* to) override;
  // New directories get owner-only access.
  void create_dir(const char16_t* name) override;
  void remove_dir(const char16_t* name) override;

 private:
  std::u16string path_;
};

// A directory held open by descriptor, with the directory it was opened in.
// Files are opened, created and deleted by plain name (one component) in the
// directory that was opened, even after its path has been renamed or taken
// by another directory, and the directory is removed the same way. path()
// reaches it through the process's open descriptors ("/proc/self/fd/N/"),
// checked to lead there when it was opened, so a library that is given that
// path reads this very directory; the operations this class does not
// override go through that path.
class posix_held_dir : public posix_dir {
 public:
  // Takes ownership of both descriptors: the directory's and parent's, the
  // directory it was opened in under name. made_path (directory form) is
  // where the directory was opened.
  posix_held_dir(int descriptor, int parent, std::u16string made_path, std::string name);
  ~posix_held_dir() override;

  using posix_dir::open_file;
  using posix_dir::open_file_for_write;
  using posix_dir::open_file_rw;
  ri_file* open_file(const char16_t* name, bool share_all) override;
  ro_file* open_file_for_write(const char16_t* name, bool share_all) override;
  rio_file* open_file_rw(const char16_t* name, bool share_all) override;
  rio_file* create_file(const char16_t* name, bool share_all) override;
  void delete_file(const char16_t* name) override;

  // Removes the directory, which must be empty, under whatever name leads
  // to it now; when none does, it stays and the state says so.
  void remove();
  int descriptor() const { return descriptor_; }
  const std::u16string& made_path() const { return made_path_; }

 private:
  int descriptor_;
  int parent_;
  std::u16string made_path_;
  std::string name_;
};

// Opens name in parent and holds it, when it is a directory (not a symbolic
// link) that belongs to this user and that nobody else may enter or change;
// otherwise null, with the reason on parent ("Access to the file is
// denied." for another owner or open access bits, "Error occurred while
// opening the file." when /proc would not lead to it).
posix_held_dir* open_private_dir(rio_dir& parent, const char16_t* name);
// Makes the directory name in parent (owner-only access) and holds it as
// open_private_dir does; a name already taken is "The file (folder) already
// exists.". A made directory that the checks refuse is removed again.
posix_held_dir* make_private_dir(rio_dir& parent, const char16_t* name);

// Opens name in dir for reading as one of the program's own files, which
// only this user or root may have written (Platform::file_safety, judged on
// the open file, the symbolic link it may have been opened through, and the
// directory that holds the name). Null when it does not open
// (dir's state says why) or is not safe: safety then says why and path names
// the file.
ri_file* open_own_file(rio_dir& dir, const char16_t* name, Platform::FileSafety& safety, std::u16string& path);

// A new directory object for the process's start directory (read once, at
// the first call), owned by the caller; null when memory runs out.
rio_dir* current_dir();

// The full path of the program's executable, read once; empty when the
// system does not tell it. Owned by the layer.
const char16_t* module_path();

}  // namespace Fs
