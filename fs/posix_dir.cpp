// SPDX-License-Identifier: Apache-2.0
#include "fs/posix_dir.h"

#include <cerrno>
#include <cstddef>
#include <new>
#include <string_view>
#include <utility>

#include "common/SiteTag.h"
#include "common/SystemError.h"
#include "fs/path_resolver.h"
#include "fs/posix_file.h"
#include "messages/Messages.h"
#include "platform/Files.h"

namespace Fs {

namespace {

// Implements disk directories in two ways: by path, where a name is resolved against the
// directory's path, and by descriptor, where a held directory reaches plain names through a
// descriptor it keeps open. Both follow the same steps: check the name, make the system call, read
// errno at once, then record the outcome in the directory's error state and wrap a new descriptor
// in an object. The functions at the end hold a parent open while they open or make a directory
// inside it. Operations that build strings catch std::bad_alloc and turn it into an error.
constexpr std::uint32_t kUnit = 0xF5000003;
namespace Msg = TextFormat::Msg;

using Platform::FileAccess;
using Platform::FileDisposition;

// The three sites of one operation: the name does not resolve, the system
// call fails, memory runs out.
struct Sites {
  // The first of three consecutive numbers: Sites{10} uses 10, 11 and 12, so the next operation
  // starts at 13. Overlapping runs would give two failures the same tag.
  std::uint32_t first;
  std::uint64_t resolve() const { return Common::site_tag(kUnit, first); }
  std::uint64_t call() const { return Common::site_tag(kUnit, first + 1); }
  std::uint64_t memory() const { return Common::site_tag(kUnit, first + 2); }
};

// What a failure of an operation reports unless errno says more.
struct Failure {
  std::uint32_t code;
  const TextFormat::WideMessage& text;
};

const Failure kOpenFailure{kOpenError, Msg::kOpenFailed};
const Failure kCreateFailure{kCreateError, Msg::kCreateFailed};
const Failure kDeleteFailure{kDeleteError, Msg::kDeleteFailed};

void set_out_of_memory(file_object& object, const Sites& sites) {
  object.set_error(Common::Error(sites.memory(), kOutOfMemory, Msg::kOutOfMemory.text()));
}

// The path the system is given for name: resolved against base, without the
// final '/' except for the root. Sets the failure on object when the name
// does not resolve to a path.
bool system_path(file_object& object, std::u16string_view base, const char16_t* name, const Failure& failure,
                 const Sites& sites, std::u16string& path) {
  // resolve_path also succeeds with an empty result, for a name such as "." on an empty base. No
  // system call can use that, so it fails here like a bad name.
  if (name && resolve_path(base, name, path) && !path.empty()) {
    if (path.size() > 1) path.pop_back();
    return true;
  }
  object.set_error(Common::Error(sites.resolve(), failure.code, failure.text.text()));
  return false;
}

// The error of a system call on path that failed with system_code (errno,
// read right after the call). ENOENT names a missing file only when the
// parent is a directory; otherwise the path was not found, and the site's own
// code and text stand. A null system_path is a name inside a held directory,
// whose parent is that directory.
Common::Error call_failure(int system_code, const char* function, const std::u16string& path,
                           const char* system_path, const Failure& failure, const Sites& sites) {
  // For "/a/b", ENOENT with "/a" missing keeps the failure's own code, such as 0x40007 for an
  // open. system_code is a copy, so whatever parent_is_directory does to errno does not matter.
  if (system_code == ENOENT && system_path && !Platform::parent_is_directory(system_path)) {
    return Common::with_system_error(sites.call(), system_code, function, path.c_str(), failure.code,
                                     failure.text.text());
  }
  return Common::from_system_error(sites.call(), system_code, function, path.c_str(), failure.code,
                                   failure.text.text());
}

// A descriptor an open call gave (-1 when it failed), with errno read at once.
struct Opened {
  int descriptor;
  int system_code;
};

// The open call runs as the argument, so nothing comes between it and the read of errno. After a
// success system_code is a leftover that the callers do not read.
Opened opened(int descriptor) { return {descriptor, errno}; }

// The object (a file or a held directory) that owns what an open call gave,
// or null with the call's failure on owner; shown is the path the error
// names.
template <typename Object, typename... Extra>
Object* adopt_descriptor(file_object& owner, Opened result, const char* function, const std::u16string& shown,
                         const char* system_path, const Failure& failure, const Sites& sites, Extra&&... extra) {
  if (result.descriptor < 0) {
    owner.set_error(call_failure(result.system_code, function, shown, system_path, failure, sites));
    return nullptr;
  }
  auto* object = new (std::nothrow) Object(result.descriptor, std::forward<Extra>(extra)...);
  if (!object) {
    // No object has taken the descriptor over, so it must be closed here or it would stay open for
    // the rest of the run.
    Platform::close_file(result.descriptor);
    set_out_of_memory(owner, sites);
    return nullptr;
  }
  owner.set_error(Common::Error());
  return object;
}

const Failure& open_failure(FileDisposition disposition) {
  // Creating goes through an open call as well, but its failure is reported as 0x4000a rather than
  // 0x40007.
  return disposition == FileDisposition::create_always ? kCreateFailure : kOpenFailure;
}

posix_file* open_disk_file(posix_dir& dir, const char16_t* name, FileAccess access, FileDisposition disposition,
                           const Sites& sites) {
  const Failure& failure = open_failure(disposition);
  try {
    std::u16string path;
    if (!system_path(dir, dir.path(), name, failure, sites, path)) return nullptr;
    const std::string system = narrow_path(path);
    const Opened result = opened(Platform::open_file(system.c_str(), access, disposition));
    return adopt_descriptor<posix_file>(dir, result, "open", path, system.c_str(), failure, sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(dir, sites);
    return nullptr;
  }
}

using PathCall = bool (*)(const char* path);

// One system call on the path of name; the directory's state tells how it
// went.
void change_on_disk(posix_dir& dir, const char16_t* name, PathCall call, const char* function, const Failure& failure,
                    const Sites& sites) {
  try {
    std::u16string path;
    if (!system_path(dir, dir.path(), name, failure, sites, path)) return;
    const std::string system = narrow_path(path);
    if (!call(system.c_str())) {
      // Copied before call_failure, which may ask the system about the parent and so change errno.
      const int system_code = errno;
      dir.set_error(call_failure(system_code, function, path, system.c_str(), failure, sites));
      return;
    }
    dir.set_error(Common::Error());
  } catch (const std::bad_alloc&) {
    set_out_of_memory(dir, sites);
  }
}

posix_dir* new_dir(file_object& owner, std::u16string path, const Sites& sites) {
  auto* dir = new (std::nothrow) posix_dir(std::move(path));
  if (!dir) {
    set_out_of_memory(owner, sites);
    return nullptr;
  }
  owner.set_error(Common::Error());
  return dir;
}

// A directory object for name resolved against base; a name that does not
// resolve sets the open error on owner.
rio_dir* open_resolved_dir(file_object& owner, std::u16string_view base, const char16_t* name, const Sites& sites) {
  try {
    std::u16string resolved;
    // An empty result is accepted here, unlike in system_path: "." opened in the directory with
    // the empty path gives another such directory.
    if (!name || !resolve_path(base, name, resolved)) {
      owner.set_error(Common::Error(sites.resolve(), kOpenError, Msg::kOpenFailed.text()));
      return nullptr;
    }
    return new_dir(owner, std::move(resolved), sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(owner, sites);
    return nullptr;
  }
}

// Stores without entries to enumerate or identify answer these operations
// with "The operation is not supported.".
std::nullptr_t not_supported(file_object& object, std::uint32_t site) {
  object.set_error(Common::Error(Common::site_tag(kUnit, site), kNotSupported, Msg::kNotSupported.text()));
  // A std::nullptr_t converts to any pointer type, so one helper serves the operations that return
  // files, directories and iterators.
  return nullptr;
}

posix_file* open_held_file(posix_held_dir& dir, const char16_t* name, FileAccess access,
                           FileDisposition disposition, const Sites& sites) {
  const Failure& failure = open_failure(disposition);
  try {
    // openat would follow a '/' or ".." out of the held directory, so only a single component gets
    // through. The test also catches null before narrow_path sees it.
    if (!plain_name(name)) {
      dir.set_error(Common::Error(sites.resolve(), failure.code, failure.text.text()));
      return nullptr;
    }
    const std::string system_name = narrow_path(name);
    const Opened result = opened(Platform::open_file_at(dir.descriptor(), system_name.c_str(), access, disposition));
    // The error shows the path the directory was opened under, not the one its descriptor reports.
    // made_path() ends with '/', so the name is simply appended.
    return adopt_descriptor<posix_file>(dir, result, "openat", dir.made_path() + name, nullptr, failure, sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(dir, sites);
    return nullptr;
  }
}

// The '/' puts the path in directory form, which resolve_path expects of a base.
std::u16string held_path(int descriptor) { return widen_path(Platform::descriptor_path(descriptor)) + u'/'; }

// Worked out on the first call and then kept, so a later change of the working directory does not
// move the start. If memory runs out, the static stays uninitialised and the next call tries
// again.
const std::u16string& start_directory() {
  static const std::u16string path = [] {
    std::u16string resolved;
    std::string current = Platform::working_directory();
    // Without a current directory (it was removed) the run starts at the root.
    // Returned, not assigned: g++ 12 warns falsely (-Wrestrict) when a
    // one-character literal is assigned to a string.
    if (current.empty() || !resolve_path(u"", widen_path(current), resolved)) return std::u16string(u"/");
    return resolved;
  }();
  return path;
}

}  // namespace

ri_file* posix_dir::open_file(const file_identifier&) { return not_supported(*this, 1); }

ri_file* posix_dir::open_file(iterator&) { return not_supported(*this, 2); }

// Without share modes on this system, share_all has nothing to change.
ri_file* posix_dir::open_file(const char16_t* name, bool) {
  return open_disk_file(*this, name, FileAccess::read, FileDisposition::open_existing, Sites{10});
}

rio_dir* posix_dir::open_dir(const file_identifier&) { return not_supported(*this, 3); }

rio_dir* posix_dir::open_dir(iterator&) { return not_supported(*this, 4); }

rio_dir* posix_dir::open_dir(const char16_t* name) { return open_resolved_dir(*this, path_, name, Sites{13}); }

rio_dir* posix_dir::open_dir_of(const char16_t*& path) {
  const char16_t* name = file_name_part(path);
  if (name == path) return open_dir(u".");
  try {
    // The range stops after the last separator: "data/in/x.txt" opens "data/in/" and leaves path
    // at "x.txt", while "/x.txt" opens "/". On failure path is left as it was, so the caller still
    // has the whole name.
    rio_dir* dir = open_dir(std::u16string(path, name).c_str());
    if (dir) path = name;
    return dir;
  } catch (const std::bad_alloc&) {
    set_out_of_memory(*this, Sites{16});
    return nullptr;
  }
}

rio_dir* posix_dir::special_dir(std::uint32_t number) {
  const Sites sites{19};
  // resolve_path refuses a relative name on an empty base, which is what limits this directory to
  // absolute names.
  if (number == kEmptyPathDir) return new_dir(*this, std::u16string(), sites);
  if (number != kTempDir) return rio_dir::special_dir(number);
  try {
    // The base is empty, so a temporary directory given as a relative path fails with the open
    // error.
    return open_resolved_dir(*this, u"", widen_path(Platform::temp_directory()).c_str(), sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(*this, sites);
    return nullptr;
  }
}

i_dir::iterator* posix_dir::iterate_from(const file_identifier&) { return not_supported(*this, 5); }

i_dir::iterator* posix_dir::find(const char16_t*) { return not_supported(*this, 6); }

i_dir::iterator* posix_dir::iterate() { return not_supported(*this, 7); }

int posix_dir::relation(i_dir* other) {
  const char16_t* other_path = other ? other->path() : nullptr;
  if (!other_path) return 2;
  std::u16string_view theirs(other_path);
  if (theirs == path_) return 0;
  // Both paths end with '/', so the prefix test respects whole components: "/a/b/" holds "/a/b/c/"
  // but not "/a/bc/". Only the texts are compared, so symbolic links are not taken into account.
  return theirs.starts_with(path_) ? 1 : 2;
}

int posix_dir::compare_identifiers(const file_identifier&, const file_identifier&) {
  not_supported(*this, 8);
  // Not 0, so a caller that ignores the error does not take the two for the same entry.
  return 1;
}

ro_file* posix_dir::open_file_for_write(const char16_t* name, bool) {
  return open_disk_file(*this, name, FileAccess::write, FileDisposition::open_existing, Sites{22});
}

ro_file* posix_dir::open_file_for_write(const file_identifier&) { return not_supported(*this, 9); }

ro_file* posix_dir::open_file_for_write(iterator&) { return not_supported(*this, 40); }

rio_file* posix_dir::open_file_rw(const file_identifier&) { return not_supported(*this, 41); }

rio_file* posix_dir::open_file_rw(iterator&) { return not_supported(*this, 42); }

rio_file* posix_dir::open_file_rw(const char16_t* name, bool) {
  return open_disk_file(*this, name, FileAccess::read_write, FileDisposition::open_existing, Sites{25});
}

rio_file* posix_dir::create_file(const char16_t* name, bool) {
  return open_disk_file(*this, name, FileAccess::read_write, FileDisposition::create_always, Sites{28});
}

void posix_dir::delete_file(const char16_t* name) {
  change_on_disk(*this, name, Platform::remove_file, "unlink", kDeleteFailure, Sites{31});
}

void posix_dir::move(const char16_t*, const char16_t*) { not_supported(*this, 43); }

void posix_dir::create_dir(const char16_t* name) {
  change_on_disk(*this, name, Platform::make_directory, "mkdir", kCreateFailure, Sites{34});
}

void posix_dir::remove_dir(const char16_t* name) {
  change_on_disk(*this, name, Platform::remove_directory, "rmdir", kDeleteFailure, Sites{37});
}

// Takes over both descriptors, which the destructor closes. The base gets the path that the system
// reports for descriptor; made_path serves the error texts, and name is the entry of parent that
// remove() deletes.
posix_held_dir::posix_held_dir(int descriptor, int parent, std::u16string made_path, std::string name)
    : posix_dir(held_path(descriptor)),
      descriptor_(descriptor),
      parent_(parent),
      made_path_(std::move(made_path)),
      name_(std::move(name)) {}

// Closes the descriptors only; the directory stays on disk unless remove() was called.
posix_held_dir::~posix_held_dir() {
  Platform::close_file(descriptor_);
  Platform::close_file(parent_);
}

ri_file* posix_held_dir::open_file(const char16_t* name, bool) {
  return open_held_file(*this, name, FileAccess::read, FileDisposition::open_existing, Sites{44});
}

ro_file* posix_held_dir::open_file_for_write(const char16_t* name, bool) {
  return open_held_file(*this, name, FileAccess::write, FileDisposition::open_existing, Sites{47});
}

rio_file* posix_held_dir::open_file_rw(const char16_t* name, bool) {
  return open_held_file(*this, name, FileAccess::read_write, FileDisposition::open_existing, Sites{50});
}

rio_file* posix_held_dir::create_file(const char16_t* name, bool) {
  return open_held_file(*this, name, FileAccess::read_write, FileDisposition::create_always, Sites{53});
}

void posix_held_dir::delete_file(const char16_t* name) {
  const Sites sites{56};
  try {
    if (!plain_name(name)) {
      set_error(Common::Error(sites.resolve(), kDeleteError, Msg::kDeleteFailed.text()));
      return;
    }
    if (!Platform::remove_file_at(descriptor_, narrow_path(name).c_str())) {
      // Must come before the path is built, since an allocation may change errno.
      const int system_code = errno;
      const std::u16string shown = made_path_ + name;
      set_error(Common::from_system_error(sites.call(), system_code, "unlinkat", shown.c_str(), kDeleteError,
                                          Msg::kDeleteFailed.text()));
      return;
    }
    set_error(Common::Error());
  } catch (const std::bad_alloc&) {
    set_out_of_memory(*this, sites);
  }
}

void posix_held_dir::remove() {
  // Works from the held parent and not from a path, so renaming a directory further up does not
  // lead it elsewhere. Both descriptors stay open afterwards, until the object is destroyed.
  if (Platform::remove_directory_at(parent_, name_.c_str(), descriptor_)) {
    set_error(Common::Error());
    return;
  }
  const int system_code = errno;
  set_error(Common::from_system_error(Common::site_tag(kUnit, 59), system_code, "unlinkat", made_path_.c_str(),
                                      kDeleteError, Msg::kDeleteFailed.text()));
}

namespace {

// The directory of parent that holds name, held open, or -1 with the failure
// on parent; name must be a plain name.
int hold_parent(rio_dir& parent, const char16_t* name, const char* function, const Failure& failure,
                const Sites& sites, std::u16string& path) {
  // The name is later used as an entry of the held parent, so it has to be a single component; a
  // parent without a path cannot be opened at all.
  if (!parent.path() || !plain_name(name)) {
    parent.set_error(Common::Error(sites.resolve(), failure.code, failure.text.text()));
    return -1;
  }
  // path serves the error texts and the check of the parent. This also fails for a parent with the
  // empty path, because a plain name is relative.
  if (!system_path(parent, parent.path(), name, failure, sites, path)) return -1;
  const std::string system = narrow_path(path);
  const std::string parent_system = narrow_path(parent.path());
  const Opened held = opened(Platform::open_directory(parent_system.c_str()));
  if (held.descriptor == -1) {
    // The error names the directory asked for, not its parent. When the parent is missing,
    // call_failure sees that and keeps the code of failure.
    parent.set_error(call_failure(held.system_code, function, path, system.c_str(), failure, sites));
  }
  return held.descriptor;
}

posix_held_dir* hold_private_dir(rio_dir& parent, const char16_t* name, Platform::WhenRefused refused,
                                 const std::u16string& path, int held_parent, const Sites& sites) {
  const std::string system = narrow_path(path);
  const std::string plain = narrow_path(name);
  const Opened directory = opened(Platform::open_private_directory_at(held_parent, plain.c_str(), refused));
  posix_held_dir* held = adopt_descriptor<posix_held_dir>(parent, directory, "openat", path, system.c_str(),
                                                          kOpenFailure, sites, held_parent, path + u'/', plain);
  // On success the new object owns held_parent; with null nothing does, so it is closed here.
  // Callers must not close it after this call.
  if (!held) Platform::close_file(held_parent);
  return held;
}

}  // namespace

posix_held_dir* open_private_dir(rio_dir& parent, const char16_t* name) {
  const Sites sites{60};
  try {
    std::u16string path;
    const int held_parent = hold_parent(parent, name, "open", kOpenFailure, sites, path);
    if (held_parent == -1) return nullptr;
    // This directory existed before the call, hence keep; make_private_dir passes remove for one
    // it has just made.
    return hold_private_dir(parent, name, Platform::WhenRefused::keep, path, held_parent, sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(parent, sites);
    return nullptr;
  }
}

posix_held_dir* make_private_dir(rio_dir& parent, const char16_t* name) {
  const Sites sites{66};
  try {
    std::u16string path;
    const int held_parent = hold_parent(parent, name, "open", kCreateFailure, sites, path);
    if (held_parent == -1) return nullptr;
    const std::string system = narrow_path(path);
    const std::string plain = narrow_path(name);
    // mkdirat fails when the name is taken, so an existing directory is reported as an error and
    // not adopted.
    if (!Platform::make_directory_at(held_parent, plain.c_str())) {
      const int system_code = errno;
      parent.set_error(call_failure(system_code, "mkdirat", path, system.c_str(), kCreateFailure, sites));
      // hold_private_dir has not been reached, so the parent's descriptor still belongs to this
      // function.
      Platform::close_file(held_parent);
      return nullptr;
    }
    // The new directory is opened through the same held parent it was made in, so a change to the
    // path between the two steps cannot lead to another parent.
    return hold_private_dir(parent, name, Platform::WhenRefused::remove, path, held_parent, sites);
  } catch (const std::bad_alloc&) {
    set_out_of_memory(parent, sites);
    return nullptr;
  }
}

ri_file* open_own_file(rio_dir& dir, const char16_t* name, Platform::FileSafety& safety, std::u16string& path) {
  const Sites sites{63};
  // Set before anything can fail: null with safe means the file did not open, and null with
  // another value means it opened but was refused.
  safety = Platform::FileSafety::safe;
  try {
    if (!dir.path() || !system_path(dir, dir.path(), name, kOpenFailure, sites, path)) return nullptr;
    const std::string system = narrow_path(path);
    const Opened result = opened(Platform::open_file(system.c_str(), FileAccess::read, FileDisposition::open_existing));
    auto* file = adopt_descriptor<posix_file>(dir, result, "open", path, system.c_str(), kOpenFailure, sites);
    if (!file) return nullptr;
    // The check gets the open descriptor, so it can judge the very file the caller would read even
    // if the name has since been given to another.
    safety = Platform::file_safety(file->descriptor(), system.c_str());
    if (safety == Platform::FileSafety::safe) return file;
    // adopt_descriptor has emptied the state of dir by now, so safety alone tells the caller about
    // the refusal.
    delete file;
    return nullptr;
  } catch (const std::bad_alloc&) {
    set_out_of_memory(dir, sites);
    return nullptr;
  }
}

rio_dir* current_dir() {
  try {
    // std::nothrow covers only the object's own storage; the strings can still throw, hence the
    // catch. There is no directory yet to hold an error, so null is the whole report.
    return new (std::nothrow) posix_dir(start_directory());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const char16_t* module_path() {
  try {
    // Being static, the string keeps the returned pointer valid after the call, and the path is
    // looked up once.
    static const std::u16string path = widen_path(Platform::executable_path());
    return path.c_str();
  } catch (const std::bad_alloc&) {
    return u"";
  }
}

}  // namespace Fs
