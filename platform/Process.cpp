// SPDX-License-Identifier: Apache-2.0
#include "platform/Process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

// Thin wrappers around process-wide system calls for exit, descriptors, limits and environment.
// They keep no state of their own, and the limit functions share UINT64_MAX as their sign for "no
// limit".
void exit_silently(int status) { _exit(status); }

void open_closed_standard_descriptors() noexcept {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    // F_GETFD only reads flags, so an open descriptor is left untouched.
    if (fcntl(descriptor, F_GETFD) >= 0) continue;
    // The lowest free number is the closed one, since the lower ones are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
}

void disable_core_dumps() noexcept { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

std::uint64_t raise_open_file_limit() noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return UINT64_MAX;
  if (limit.rlim_cur < limit.rlim_max) {
    // The hard limit is passed back unchanged, so no privilege is needed: soft 1024 with hard 4096
    // becomes 4096 for both, and a refused call leaves 1024 to be returned.
    const rlimit raised{limit.rlim_max, limit.rlim_max};
    if (setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : limit.rlim_cur;
}

std::uint64_t open_file_limit() noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UINT64_MAX;
  return limit.rlim_cur;
}

bool set_open_file_limit(std::uint64_t soft) noexcept {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  // A soft value above the hard limit makes setrlimit fail, which gives false.
  limit.rlim_cur = soft == UINT64_MAX ? RLIM_INFINITY : soft;
  return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

int last_error() noexcept { return errno; }

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  // Constructing a std::string from null is undefined, so an unset variable reads like an empty
  // one.
  return value != nullptr ? value : "";
}

}  // namespace Platform
