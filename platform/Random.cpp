// SPDX-License-Identifier: Apache-2.0
#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>

namespace Platform {

// Loops until count bytes are written, because getrandom may deliver fewer than asked or be
// interrupted by a signal before it delivers any.
bool system_random_bytes(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    const ssize_t got = getrandom(out, count, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += got;
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace Platform
