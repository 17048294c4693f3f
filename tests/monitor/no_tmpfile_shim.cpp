// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by the end-to-end tests. Every open with O_TMPFILE
// fails with EOPNOTSUPP, as on a file system that has no files without a
// name (vfat, older network file systems).

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

bool asks_for_a_file_without_a_name(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t mode_argument(int flags, va_list arguments) {
  return (flags & O_CREAT) != 0 || asks_for_a_file_without_a_name(flags) ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" int openat(int directory, const char* path, int flags, ...) {
  using Openat = int (*)(int, const char*, int, ...);
  static const auto real = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_argument(flags, arguments);
  va_end(arguments);
  if (asks_for_a_file_without_a_name(flags)) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return real(directory, path, flags, mode);
}

// On 64-bit systems the C library's openat64 is openat itself.
extern "C" int openat64(int directory, const char* path, int flags, ...) __attribute__((alias("openat")));
