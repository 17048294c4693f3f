// SPDX-License-Identifier: Apache-2.0
#include "tests/support/OwnNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace TestSupport {

namespace {

// Leaves the shared network by unsharing the namespace, then brings up the new one's loopback,
// which starts out down. A refused unshare is handed back to the caller as text. Any failure after
// it ends the process here, since the old network is already gone by then.
[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "cannot bring up the loopback of the new network namespace: %s: %s\n", what,
               std::strerror(errno));
  std::_Exit(125);
}

void bring_up_loopback() {
  const int socket_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) fail("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  if (ioctl(socket_fd, SIOCGIFFLAGS, &request) != 0) fail("SIOCGIFFLAGS");
  // The flags were read first so that the others are written back unchanged.
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  if (ioctl(socket_fd, SIOCSIFFLAGS, &request) != 0) fail("SIOCSIFFLAGS");
  close(socket_fd);
}

}  // namespace

bool enter_own_network(std::string& why_not) {
  if (unshare(CLONE_NEWNET) != 0) {
    why_not = std::string("a network namespace of its own is refused: ") + std::strerror(errno);
    return false;
  }
  bring_up_loopback();
  return true;
}

}  // namespace TestSupport
