// SPDX-License-Identifier: Apache-2.0
// Preloaded into the tool by the end-to-end tests, after creating the file
// TARVIX_HOLD_MARK, it holds the tool in one of two places:
//
// - right before a wait begins, for TARVIX_HOLD_MS milliseconds: before the
//   first wait on standard input (TARVIX_HOLD=stdin: the first poll over
//   descriptor 0 or read of it), or before the first poll over a socket the
//   tool connected to a port (TARVIX_HOLD=<port>). A test that sees the file
//   sends a signal, which then lands between the tool's last look for
//   signals and the wait itself.
// - inside the waits on a socket connected to a port (TARVIX_HOLD=wait:<port>):
//   every poll over that socket with a time limit waits without one, and
//   through signals, until one of its descriptors is ready. A signal sent
//   during such a wait ends it only through a descriptor the tool polls for
//   that purpose.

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
// The last socket connected to the port TARVIX_HOLD names.
int held_socket = -1;

const char* hold_setting() {
  const char* hold = std::getenv("TARVIX_HOLD");
  return hold != nullptr ? hold : "";
}

bool wanted(const char* what) { return !held && std::strcmp(hold_setting(), what) == 0; }

bool waits_held() { return std::strncmp(hold_setting(), "wait:", 5) == 0; }

const char* held_port() { return waits_held() ? hold_setting() + 5 : hold_setting(); }

void mark_held() {
  held = true;
  const char* mark = std::getenv("TARVIX_HOLD_MARK");
  if (mark != nullptr) close(open(mark, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
}

// Signals do not shorten the hold: the gap must outlast the signal.
void hold() {
  mark_held();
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

bool polls(const pollfd* entries, nfds_t count, int descriptor) {
  for (nfds_t i = 0; i < count; ++i)
    if (entries[i].fd == descriptor) return true;
  return false;
}

extern "C" int poll(pollfd* entries, nfds_t count, int timeout) {
  static const auto real = next<int (*)(pollfd*, nfds_t, int)>("poll");
  if (polls(entries, count, 0) && wanted("stdin")) hold();
  const bool on_held_socket = held_socket >= 0 && polls(entries, count, held_socket);
  if (on_held_socket && !waits_held() && wanted(held_port())) hold();
  if (!on_held_socket || !waits_held() || timeout == 0) return real(entries, count, timeout);
  if (!held) mark_held();
  int ready;
  do {
    ready = real(entries, count, -1);
  } while (ready < 0 && errno == EINTR);
  return ready;
}

extern "C" int connect(int socket, const sockaddr* address, socklen_t length) {
  static const auto real = next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    char port[8];
    std::snprintf(port, sizeof port, "%u", ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port));
    if (std::strcmp(port, held_port()) == 0) held_socket = socket;
  }
  return real(socket, address, length);
}
