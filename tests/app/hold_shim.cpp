// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by the end-to-end tests. It holds the tool for
// TARVIX_HOLD_MS milliseconds right before its first wait on standard input
// (TARVIX_HOLD=stdin: the first poll over descriptor 0 or read of it) or its
// first connect to a port (TARVIX_HOLD=<port>), after creating the file
// TARVIX_HOLD_MARK. A test that sees the file sends a signal, which then
// lands between the tool's last look for signals and the wait itself.

#include <dlfcn.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>

namespace {

bool held = false;

bool wanted(const char* what) {
  const char* hold = std::getenv("TARVIX_HOLD");
  return !held && hold != nullptr && std::strcmp(hold, what) == 0;
}

// Signals do not shorten the hold: the gap must outlast the signal.
void hold() {
  held = true;
  const char* mark = std::getenv("TARVIX_HOLD_MARK");
  if (mark != nullptr) close(open(mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
  const char* ms = std::getenv("TARVIX_HOLD_MS");
  const long total = ms != nullptr ? std::atol(ms) : 1500;
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += total / 1000;
  until.tv_nsec += (total % 1000) * 1000000L;
  if (until.tv_nsec >= 1000000000L) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000L;
  }
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t read(int descriptor, void* buffer, size_t size) {
  static const auto real = next<ssize_t (*)(int, void*, size_t)>("read");
  if (descriptor == 0 && wanted("stdin")) hold();
  return real(descriptor, buffer, size);
}

extern "C" int poll(pollfd* entries, nfds_t count, int timeout) {
  static const auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
  for (nfds_t i = 0; i < count; ++i)
    if (entries[i].fd == 0 && wanted("stdin")) hold();
  return real(entries, count, timeout);
}

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
  static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    char port[8];
    std::snprintf(port, sizeof port, "%u", ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
    if (wanted(port)) hold();
  }
  return real(socket, address, length);
}
