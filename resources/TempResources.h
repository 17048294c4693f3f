// SPDX-License-Identifier: Apache-2.0
#pragma once
// Resources that a library can only read as files (the TLS library's trust
// certificates), copied from the resource archive into a fresh directory of
// the user's temporary directory for as long as the object lives.
//
//   VerereruroZezediduv::TempResources files;       // throws Common::Error
//   files.extract(u"4042bcee.0");                   // throws Common::Error
//   use(files.held_directory());
//
// The directory is named by a random version-4 UUID and only its owner may
// enter it; the object holds it open, so the files are extracted into, read
// from and deleted in the directory that was made even when a temporary
// directory that others can write has had the name moved or replaced. The
// destructor deletes what was extracted and then the directory, under the
// name it has by then (left in place when something else is in it).

#include <memory>
#include <string>
#include <vector>

#include "common/NonCopyable.h"
#include "fs/posix_dir.h"

namespace VerereruroZezediduv {

class TempResources : private Common::NonCopyable {
 public:
  // Creates the directory. The temporary directory's error when it cannot
  // be found or the directory cannot be made; 0x40013 when the name is
  // already taken, so a directory made by someone else is never used.
  TempResources();
  virtual ~TempResources();

  // Copies the archive's entry of that name into a file of the same name in
  // the directory. The name must be a plain file name (Fs::plain_name);
  // any other name and an entry that is missing or damaged are
  // 0x624e20 "Internal error". A file that cannot be made or written throws
  // the directory's or the file's error; a failed extraction's file is
  // deleted again and its name is not recorded. Threads may extract side by
  // side, each into its own object: the reads of the archive take turns.
  void extract(const char16_t* name);

  // A path that leads to the directory that was made for as long as the
  // object lives, whatever happens to its name ("/proc/self/fd/N/"): the
  // one to give a library that reads files from it later.
  std::u16string held_directory() const;

 private:
  std::unique_ptr<Fs::posix_held_dir> directory_;
  std::vector<std::u16string> extracted_;
};

// A random version-4 UUID in upper-case text, such as
// 3F2504E0-4F89-41D3-9A0C-0305E82C3301.
std::u16string random_uuid_text();

}  // namespace VerereruroZezediduv
