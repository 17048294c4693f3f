// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by the end-to-end tests. It makes every directory
// below TARVIX_FOREIGN_OWNER_UNDER look owned by another user (uid 54321)
// to fstat, as a file system that invents owners shows it (vfat or exfat
// mounted with uid=, cifs, NFS with root_squash).

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uid_t kInventedOwner = 54321;

bool below_the_prefix(int descriptor) {
  const char* prefix = std::getenv("TARVIX_FOREIGN_OWNER_UNDER");
  if (prefix == nullptr) return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const std::size_t size = std::strlen(prefix);
  return std::strncmp(path, prefix, size) == 0 && path[size] == '/';
}

template <typename Status>
int invent_owner(int result, int descriptor, Status* status) {
  if (result == 0 && S_ISDIR(status->st_mode) && below_the_prefix(descriptor)) status->st_uid = kInventedOwner;
  return result;
}

}  // namespace

extern "C" int fstat(int descriptor, struct stat* status) {
  using Fstat = int (*)(int, struct stat*);
  static const auto real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
  return invent_owner(real(descriptor, status), descriptor, status);
}

extern "C" int fstat64(int descriptor, struct stat64* status) {
  using Fstat64 = int (*)(int, struct stat64*);
  static const auto real = reinterpret_cast<Fstat64>(dlsym(RTLD_NEXT, "fstat64"));
  return invent_owner(real(descriptor, status), descriptor, status);
}
