// SPDX-License-Identifier: Apache-2.0
#include "tests/support/ReplacedSystemFile.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace TestSupport {

// Writes the content to a temporary file, moves the process into a mount namespace of its own and
// bind-mounts that file over the path. A step that fails leaves its reason in why_not_, which
// in_place() reads and by which the destructor knows whether there is a mount to undo.
ReplacedSystemFile::ReplacedSystemFile(std::string path, const std::string& content) : path_(std::move(path)) {
  std::string name = (std::filesystem::temp_directory_path() / "tarvix-replaced-XXXXXX").string();
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) {
    why_not_ = std::string("cannot make the replacement of ") + path_ + ": " + std::strerror(errno);
    return;
  }
  close(descriptor);
  replacement_ = name;
  // The temporary stream is closed at the end of this statement, so the content is written out
  // before the mount.
  std::ofstream(replacement_, std::ios::binary) << content;
  // Private, so the bind mount reaches no other mount namespace.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(replacement_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why_not_ = "cannot mount over " + path_ + " in a mount namespace of its own: " + std::strerror(errno);
  }
}

ReplacedSystemFile::~ReplacedSystemFile() {
  if (in_place()) umount2(path_.c_str(), MNT_DETACH);
  // Also needed when the mount failed; the name is empty only after a failed mkstemp.
  if (!replacement_.empty()) unlink(replacement_.c_str());
}

}  // namespace TestSupport
