// SPDX-License-Identifier: Apache-2.0
// Runs a command in a network namespace of its own (see OwnNetwork.h), the
// way CTest runs every end-to-end test:
//   tarvix_own_network COMMAND [ARGUMENT...]
// Where the system refuses a namespace it says so on standard error and
// runs the command in the shared network, whose fixed addresses another run
// may hold.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/support/OwnNetwork.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tarvix_own_network COMMAND [ARGUMENT...]\n");
    return 2;
  }
  std::string why_not;
  if (!TestSupport::enter_own_network(why_not)) {
    std::fprintf(stderr, "tarvix_own_network: %s; running in the shared network\n", why_not.c_str());
  }
  execvp(argv[1], argv + 1);
  std::fprintf(stderr, "tarvix_own_network: cannot run %s: %s\n", argv[1], std::strerror(errno));
  return 127;
}
