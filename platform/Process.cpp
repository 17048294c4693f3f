// SPDX-License-Identifier: Apache-2.0
#include "platform/Process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Platform {

void exit_silently(int status) { _exit(status); }

void open_closed_standard_descriptors() noexcept {
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0) continue;
    // The lowest free number is the closed one, since the lower ones are open.
    const int opened = open("/dev/null", O_RDWR);
    if (opened >= 0 && opened != descriptor) close(opened);
  }
}

void disable_core_dumps() noexcept { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

int last_error() noexcept { return errno; }

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace Platform
