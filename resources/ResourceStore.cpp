// SPDX-License-Identifier: Apache-2.0
#include "resources/ResourceStore.h"

#include <memory>
#include <new>

#include "common/Widen.h"
#include "fs/posix_dir.h"
#include "resources/ZipFile.h"

namespace Resources {

ResourceOpener resource_opener = open_resource;

namespace {

enum class DiskMode { undecided, disk_first, archive_only };

// Process-wide, filled on first use and never released: the archive is
// read on demand for the whole run.
DiskMode disk_mode = DiskMode::undecided;
Fs::ri_file* archive_file = nullptr;
zip_file* archive = nullptr;
// Null: the side file is named after the executable. A plain pointer, so
// that static initialisation of other units can set it in any order.
const char16_t* side_program = nullptr;

Fs::i_file* open_in_start_directory(const char16_t* name) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  return start ? start->open_file(name, false) : nullptr;
}

Fs::i_file* open_beside_executable(const char16_t* name) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  if (!start) return nullptr;
  const char16_t* path = Fs::module_path();
  std::unique_ptr<Fs::rio_dir> executable_dir(start->open_dir_of(path));
  start.reset();
  return executable_dir ? executable_dir->open_file(name, false) : nullptr;
}

Fs::ri_file* open_archive_file() {
  const std::u16string_view executable = Fs::module_path();
  // Without the executable's path there is nothing to look beside.
  if (executable.empty()) return nullptr;
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  if (!start) return nullptr;
  try {
    std::u16string named_after(executable);
    if (side_program != nullptr) named_after = named_after.substr(0, named_after.find_last_of(u'/') + 1) + side_program;
    if (Fs::ri_file* side = start->open_file(side_file_path(named_after).c_str(), false)) return side;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return start->open_file(executable.data(), false);
}

}  // namespace

std::u16string side_file_path(std::u16string_view executable) {
  const std::size_t name_start = executable.find_last_of(u'/') + 1;  // npos + 1 is 0
  const std::size_t dot = executable.find_last_of(u'.');
  std::u16string side(executable);
  if (dot != std::u16string_view::npos && dot > name_start) side.resize(dot);
  return side + u".dat";
}

void share_side_file_of(const char16_t* program_name) { side_program = program_name; }

Fs::i_file* open_resource(const char* name) {
  std::u16string wide;
  try {
    wide = Common::widen(name);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  Fs::i_file* stream = nullptr;
  if (disk_mode != DiskMode::archive_only) {
    stream = open_in_start_directory(wide.c_str());
    if (!stream) stream = open_beside_executable(wide.c_str());
  }
  if (disk_mode == DiskMode::undecided) disk_mode = stream ? DiskMode::disk_first : DiskMode::archive_only;
  return stream ? stream : open_archive_resource(wide.c_str());
}

Fs::i_file* open_archive_resource(const char16_t* name) {
  if (!archive) {
    if (!archive_file) archive_file = open_archive_file();
    if (!archive_file) return nullptr;
    archive = new (std::nothrow) zip_file(*archive_file);
    if (!archive) return nullptr;
  }
  return archive->open_file(name, false);
}

}  // namespace Resources
