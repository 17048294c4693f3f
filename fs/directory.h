// SPDX-License-Identifier: Apache-2.0
#pragma once
// Directories of the file object model: objects from which files and
// sub-directories are opened by name, whatever stores them.
//
//   std::unique_ptr<Fs::rio_dir> dir(Fs::current_dir());
//   std::unique_ptr<Fs::ri_file> file(dir->open_file(u"data/name", false));
//   if (!file) report(dir->error());
// Operations that return an object return a new one the caller owns, or null
// with the reason in the directory's state. A directory operation empties
// the directory's state when it succeeds; a failing one replaces it. The
// returned object starts with an empty state and does not refer back to the
// directory (except where a store says otherwise, as a ZIP archive does).
//
// Names are UTF-16; on disk their units are the path's bytes widened one to
// one. A name is relative to the directory's path or absolute.

#include <cstdint>

#include "fs/file_object.h"

namespace Fs {

// A copyable token for one entry of one directory, to reopen it without its
// name.
class file_identifier {
 public:
  virtual ~file_identifier();
  virtual file_identifier* clone() const = 0;
};

class i_dir : public virtual file_object {
 public:
  // A cursor over a directory's entries; it starts on the first entry.
  class iterator : public virtual file_object {
   public:
    // Past the last entry it sets "The end of the file has been reached."
    // (0x40002) and stays there. Inert once the state holds an error.
    virtual void next() = 0;
    // A new identifier for the current entry, owned by the caller.
    virtual file_identifier* identifier() = 0;
    // Valid until the iterator moves.
    virtual const char16_t* name() = 0;
    virtual std::uint64_t size() = 0;
    // The space the entry takes in its store.
    virtual std::uint64_t stored_size() = 0;
  };

  virtual i_file* open_file(const file_identifier& identifier) = 0;
  // An iterator that holds an error gives "Error occurred while opening the
  // file." (0x40007).
  virtual i_file* open_file(iterator& position) = 0;
  // With share_all, stores that lock files let others read, write and
  // delete the file meanwhile.
  virtual i_file* open_file(const char16_t* name, bool share_all) = 0;
  virtual i_dir* open_dir(const file_identifier& identifier) = 0;
  virtual i_dir* open_dir(iterator& position) = 0;
  // "." gives a second object for this directory.
  virtual i_dir* open_dir(const char16_t* name) = 0;
  // Opens the directory part of path (up to its last separator) and, on
  // success, advances path to the file-name part. A path without a
  // separator gives open_dir(".") and is left as it is.
  virtual i_dir* open_dir_of(const char16_t*& path) = 0;
  // A second object for this directory; null unless the store has one.
  virtual i_dir* self();
  // A well-known directory by number (kTempDir, kEmptyPathDir); the base
  // answers not-supported.
  virtual i_dir* special_dir(std::uint32_t number);
  virtual iterator* iterate_from(const file_identifier& identifier) = 0;
  // Null when there is no such entry; the state then holds the reason.
  virtual iterator* find(const char16_t* name) = 0;
  virtual iterator* iterate() = 0;
  // Over the roots of the store; stores without roots answer not-supported.
  virtual iterator* iterate_roots();
  // The full path in directory form, or null when the store has no paths.
  virtual const char16_t* path();
  // 0: other is this directory, 1: it lies inside this one, 2: otherwise
  // (null included).
  virtual int relation(i_dir* other) = 0;
  // 0 when both designate the same entry of this directory.
  virtual int compare_identifiers(const file_identifier& first, const file_identifier& second) = 0;
  // The base answers kUnknownDrive.
  virtual std::uint32_t drive_type();
  // The base answers not-supported with both outputs 0.
  virtual void disk_space(std::uint64_t& free_bytes, std::uint64_t& total_bytes);
  // The base answers not-supported.
  virtual void volume_info();
  virtual bool is_separator(char16_t character);
  virtual char16_t separator();
  // A yes/no property of the store; no operation of the program asks it.
  virtual bool store_flag();
  // Change notification; the base answers not-supported.
  virtual void watch();
  virtual void stop_watching();
  // A second object for this directory and an identifier; the base answers
  // not-supported and gives two nulls.
  virtual void identify(i_dir*& directory, file_identifier*& identifier);

 protected:
  // Where the file-name part of path starts: after its last separator, or
  // path itself when it has none.
  const char16_t* file_name_part(const char16_t* path);
};

// Numbers of special_dir.
enum : std::uint32_t {
  kEmptyPathDir = 138,  // only absolute names can be opened in it
  kTempDir = 149,
};

// The drive_type of a volume of unrecognised kind.
inline constexpr std::uint32_t kUnknownDrive = 137;

class si_dir : public i_dir {
 public:
  si_file* open_file(const file_identifier& identifier) override = 0;
  si_file* open_file(iterator& position) override = 0;
  si_file* open_file(const char16_t* name, bool share_all) override = 0;
};

class ri_dir : public si_dir {
 public:
  ri_file* open_file(const file_identifier& identifier) override = 0;
  ri_file* open_file(iterator& position) override = 0;
  ri_file* open_file(const char16_t* name, bool share_all) override = 0;
};

class o_dir : public virtual file_object {
 public:
  // Opens an existing file for writing.
  virtual o_file* open_file_for_write(const char16_t* name, bool share_all) = 0;
  virtual void delete_file(const char16_t* name) = 0;
  virtual void move(const char16_t* from, const char16_t* to) = 0;
  // The base answers not-supported.
  virtual void hard_link(const char16_t* existing, const char16_t* name);
  // The base answers not-supported.
  virtual void make_link_dir(const char16_t* name, const char16_t* target);
  virtual void create_dir(const char16_t* name) = 0;
  // The directory must be empty.
  virtual void remove_dir(const char16_t* name) = 0;
  // Creates the file, or empties an existing one.
  virtual o_file* create_file(const char16_t* name, bool share_all) = 0;
  virtual o_dir* open_dir_for_write(const char16_t* name) = 0;
  virtual o_dir* open_dir_of_for_write(const char16_t*& path) = 0;
};

class ro_dir : public o_dir {
 public:
  ro_file* open_file_for_write(const char16_t* name, bool share_all) override = 0;
  ro_file* create_file(const char16_t* name, bool share_all) override = 0;
  ro_dir* open_dir_for_write(const char16_t* name) override = 0;
  ro_dir* open_dir_of_for_write(const char16_t*& path) override = 0;
};

class rio_dir : public ri_dir, public ro_dir {
 public:
  using ro_dir::open_file_for_write;
  virtual ro_file* open_file_for_write(const file_identifier& identifier) = 0;
  virtual ro_file* open_file_for_write(iterator& position) = 0;
  virtual rio_file* open_file_rw(const file_identifier& identifier) = 0;
  virtual rio_file* open_file_rw(iterator& position) = 0;
  // Opens an existing file for reading and writing.
  virtual rio_file* open_file_rw(const char16_t* name, bool share_all) = 0;
  rio_file* create_file(const char16_t* name, bool share_all) override = 0;

  using ri_dir::open_dir;
  rio_dir* open_dir(const char16_t* name) override = 0;
  rio_dir* open_dir_of(const char16_t*& path) override = 0;
  rio_dir* special_dir(std::uint32_t number) override;
  // open_dir(".").
  rio_dir* self() override;
  // The write views are the same directory objects.
  rio_dir* open_dir_for_write(const char16_t* name) override;
  rio_dir* open_dir_of_for_write(const char16_t*& path) override;
};

}  // namespace Fs
