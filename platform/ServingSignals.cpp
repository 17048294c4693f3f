// SPDX-License-Identifier: Apache-2.0
#include "platform/ServingSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <climits>

namespace Platform {

namespace {

// Read end and write end of the serving signals' queue.
int serving_pipe[2] = {-1, -1};

void on_serving_signal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  // Non-blocking: with the pipe full, signals enough are queued already.
  (void)!write(serving_pipe[1], &number, 1);
  errno = saved_errno;
}

}  // namespace

void install_serving_signal_handlers() {
  if (serving_pipe[0] < 0 && pipe2(serving_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    serving_pipe[0] = serving_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = serving_pipe[1] >= 0 ? on_serving_signal : SIG_DFL;
  sigemptyset(&action.sa_mask);
  // The server's threads go on with their calls.
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

ServingSignal next_serving_signal(std::int64_t timeout_ms) {
  pollfd polled{serving_pipe[0], POLLIN, 0};
  const int wait_ms = timeout_ms == kNoTimeLimit ? -1 : static_cast<int>(std::clamp<std::int64_t>(timeout_ms, 0, INT_MAX));
  unsigned char number = 0;
  if (poll(&polled, 1, wait_ms) <= 0 || read(serving_pipe[0], &number, 1) != 1) return ServingSignal::kNone;
  return number == SIGHUP ? ServingSignal::kReload : ServingSignal::kStop;
}

}  // namespace Platform
