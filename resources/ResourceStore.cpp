// SPDX-License-Identifier: Apache-2.0
#include "resources/ResourceStore.h"

#include <cstdio>
#include <memory>
#include <new>

#include "common/VisibleText.h"
#include "common/Widen.h"
#include "fs/path_resolver.h"
#include "fs/posix_dir.h"
#include "resources/ProgramName.h"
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

// The side archive this process reads: beside the executable, named after
// the program whose side file it shares, if any.
std::u16string side_archive_path(std::u16string_view executable) {
  std::u16string named_after(executable);
  if (side_program != nullptr) named_after = named_after.substr(0, named_after.find_last_of(u'/') + 1) + side_program;
  return side_file_path(named_after);
}

// The path of archive_file. Set during static initialisation (the catalog is
// looked up then), so it must not be a global that is initialised later.
std::u16string& archive_path() {
  static std::u16string path;
  return path;
}

// A path for the terminal: it may hold a directory name someone else chose.
std::string printable(std::u16string_view path) { return Common::visible_text(Fs::narrow_path(path)); }

const char* why_unsafe(Platform::FileSafety safety) {
  switch (safety) {
    case Platform::FileSafety::safe: break;
    case Platform::FileSafety::foreign_owner: return "it belongs to another user";
    case Platform::FileSafety::open_to_writers: return "group or others may write to it";
    case Platform::FileSafety::foreign_link: return "it is a symbolic link another user made";
    case Platform::FileSafety::foreign_directory: return "its directory belongs to another user";
    case Platform::FileSafety::directory_open_to_writers: return "group or others may write to its directory";
    case Platform::FileSafety::unknown: break;
  }
  return "it cannot be examined";
}

// A file found on disk that someone else could have written is treated as
// absent: it would decide what the tool prints and whom it trusts. The
// operator learns why the archive's resource was used instead.
Fs::ri_file* open_own(Fs::rio_dir& dir, const char16_t* name) {
  Platform::FileSafety safety;
  std::u16string path;
  Fs::ri_file* file = Fs::open_own_file(dir, name, safety, path);
  if (!file && safety != Platform::FileSafety::safe) {
    std::fprintf(stderr, "%s: not using %s: %s\n", program_name(), printable(path).c_str(), why_unsafe(safety));
  }
  return file;
}

Fs::i_file* open_in_start_directory(const char16_t* name) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  return start ? open_own(*start, name) : nullptr;
}

// Started from the executable's directory, the start directory was that
// place already.
Fs::i_file* open_beside_executable(const char16_t* name) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  if (!start) return nullptr;
  const char16_t* path = Fs::module_path();
  std::unique_ptr<Fs::rio_dir> executable_dir(start->open_dir_of(path));
  if (!executable_dir || std::u16string_view(executable_dir->path()) == start->path()) return nullptr;
  start.reset();
  return open_own(*executable_dir, name);
}

Fs::ri_file* open_archive_file() {
  const std::u16string_view executable = Fs::module_path();
  // Without the executable's path there is nothing to look beside.
  if (executable.empty()) return nullptr;
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  if (!start) return nullptr;
  try {
    const std::u16string side_path = side_archive_path(executable);
    if (Fs::ri_file* side = open_own(*start, side_path.c_str())) {
      archive_path() = side_path;
      return side;
    }
    Fs::ri_file* appended = start->open_file(executable.data(), false);
    if (appended) archive_path() = executable;
    return appended;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::u16string directory_of(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u'/');
  if (slash == std::u16string_view::npos) return std::u16string();
  return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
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

std::string places_looked_in() {
  const std::u16string_view executable = Fs::module_path();
  std::u16string start;
  if (const std::unique_ptr<Fs::rio_dir> dir{Fs::current_dir()}) start = directory_of(dir->path());
  const std::u16string beside = directory_of(executable);
  std::u16string archive = archive_path();
  if (archive.empty() && !executable.empty()) {
    archive = side_archive_path(executable) + u" or " + std::u16string(executable);
  }
  std::u16string places = start;
  if (!beside.empty() && beside != start) places += (places.empty() ? u"" : u", ") + beside;
  if (!archive.empty()) places += (places.empty() ? u"" : u" and ") + archive;
  return printable(places);
}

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
