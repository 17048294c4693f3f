// SPDX-License-Identifier: Apache-2.0
#include "platform/Interrupts.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <initializer_list>

namespace Platform {

namespace {

volatile sig_atomic_t pending_signal = 0;
volatile sig_atomic_t echo_disabled = 0;
// Read end and write end of the pipe the handler marks; -1 until installed,
// and poll skips a negative descriptor.
int interrupt_pipe[2] = {-1, -1};

void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  if (echo_disabled) {
    termios mode{};
    if (tcgetattr(STDIN_FILENO, &mode) == 0) {
      mode.c_lflag |= ECHO;
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    echo_disabled = 0;
  }
  if (pending_signal == 0) pending_signal = signal_number;
  // Non-blocking: a full pipe is marked already.
  if (interrupt_pipe[1] >= 0) (void)!write(interrupt_pipe[1], "", 1);
  errno = saved_errno;
}

short wanted_events(Direction direction) { return direction == Direction::kRead ? POLLIN : POLLOUT; }

// What select would put the descriptor into its read or write set for.
short ready_events(Direction direction) {
  return direction == Direction::kRead ? (POLLIN | POLLHUP | POLLERR) : (POLLOUT | POLLERR);
}

}  // namespace

void install_interrupt_handlers() {
  if (interrupt_pipe[0] < 0 && pipe2(interrupt_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    interrupt_pipe[0] = interrupt_pipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = on_interrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking read, poll or connect returns with EINTR.
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signal_number, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int pending_interrupt() noexcept { return pending_signal; }

void note_echo_disabled(bool disabled) noexcept { echo_disabled = disabled ? 1 : 0; }

Readiness wait_until_ready(int descriptor, Direction direction, std::int64_t timeout_ms) {
  std::vector<WaitEntry> entries{{descriptor, direction}};
  const Readiness readiness = wait_until_any_ready(entries, timeout_ms);
  // A descriptor that poll reports only with POLLNVAL or the other event
  // is not ready.
  return readiness == Readiness::kReady && !entries[0].ready ? Readiness::kFailed : readiness;
}

Readiness wait_until_any_ready(std::vector<WaitEntry>& entries, std::int64_t timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(timeout_ms, 0));
  std::vector<pollfd> polled;
  for (const WaitEntry& entry : entries) polled.push_back({entry.descriptor, wanted_events(entry.direction), 0});
  polled.push_back({interrupt_pipe[0], POLLIN, 0});
  for (;;) {
    if (pending_signal != 0) return Readiness::kInterrupted;
    int wait_ms = -1;
    if (timeout_ms != kNoTimeLimit) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
      wait_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
    }
    const int ready = poll(polled.data(), polled.size(), wait_ms);
    if (ready < 0 && errno != EINTR) return Readiness::kFailed;
    if (polled.back().revents != 0) return Readiness::kInterrupted;
    if (ready > 0) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].ready = (polled[i].revents & ready_events(entries[i].direction)) != 0;
      return Readiness::kReady;
    }
    // A chunk of a very long wait ended, or another signal arrived: go on
    // until the deadline.
    if (ready == 0 && timeout_ms != kNoTimeLimit && Clock::now() >= deadline) return Readiness::kTimedOut;
  }
}

}  // namespace Platform
