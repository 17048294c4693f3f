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
#include <iterator>

namespace Platform {

namespace {

volatile sig_atomic_t pending_signal = 0;
// Read end and write end of the pipe the handler marks; -1 until installed,
// and poll skips a negative descriptor.
int interrupt_pipe[2] = {-1, -1};

// Read end and write end of the serving signals' queue.
int serving_pipe[2] = {-1, -1};

void on_serving_signal(int signal_number) {
  const int saved_errno = errno;
  const unsigned char number = static_cast<unsigned char>(signal_number);
  // Non-blocking: with the pipe full, signals enough are queued already.
  (void)!write(serving_pipe[1], &number, 1);
  errno = saved_errno;
}

// The prompt's two modes; written only while terminal_quiet is 0.
volatile sig_atomic_t terminal_quiet = 0;
termios user_terminal_mode{};
termios quiet_terminal_mode{};
constexpr int kStopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
struct sigaction stop_actions_before[std::size(kStopSignals)];

// A job-control shell gives the terminal to one process group at a time; a
// mode change from the background would alter the shell's own terminal. A
// terminal that is not the process's controlling terminal has no such owner.
bool in_foreground() {
  const pid_t owner = tcgetpgrp(STDIN_FILENO);
  return owner < 0 || owner == getpgrp();
}

// TCSAFLUSH drops the input not yet read, so it cannot reach whoever reads
// the terminal next. tcsetattr is async-signal-safe.
void set_terminal_mode(const termios& mode) {
  while (tcsetattr(STDIN_FILENO, TCSAFLUSH, &mode) != 0 && errno == EINTR) {
  }
}

void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  // Cleared first, so that a stop signal handled in between cannot switch
  // echo off again once the terminal is back.
  const bool was_quiet = terminal_quiet != 0;
  terminal_quiet = 0;
  if (was_quiet && in_foreground()) set_terminal_mode(user_terminal_mode);
  if (pending_signal == 0) pending_signal = signal_number;
  // Non-blocking: a full pipe is marked already.
  if (interrupt_pipe[1] >= 0) (void)!write(interrupt_pipe[1], "", 1);
  errno = saved_errno;
}

sigset_t signal_set(std::initializer_list<int> signal_numbers) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : signal_numbers) sigaddset(&set, signal_number);
  return set;
}

// The handler runs with the signal blocked: raised again under the default
// action it stays pending until unblocked, and the process stops there.
void stop_with_default_action(int signal_number) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  sigaction(signal_number, &default_action, &ours);
  raise(signal_number);
  const sigset_t just_this = signal_set({signal_number});
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  sigprocmask(SIG_BLOCK, &just_this, nullptr);
  sigaction(signal_number, &ours, nullptr);
}

// Continued in the background, the prompt leaves the terminal alone: its
// next read stops it with SIGTTIN until it is brought to the foreground.
void on_stop(int signal_number) {
  const int saved_errno = errno;
  if (terminal_quiet && in_foreground()) set_terminal_mode(user_terminal_mode);
  stop_with_default_action(signal_number);
  if (terminal_quiet && in_foreground()) set_terminal_mode(quiet_terminal_mode);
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

int pending_interrupt() noexcept { return pending_signal; }

int interrupt_descriptor() noexcept { return interrupt_pipe[0]; }

void enter_quiet_terminal(const termios& user_mode, const termios& quiet_mode) noexcept {
  user_terminal_mode = user_mode;
  quiet_terminal_mode = quiet_mode;
  struct sigaction action {};
  action.sa_handler = on_stop;
  // One stop at a time: a second stop signal waits until the first is over.
  action.sa_mask = signal_set({SIGTSTP, SIGTTIN, SIGTTOU});
  action.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &action, &stop_actions_before[i]);
  terminal_quiet = 1;
  // From the background this raises SIGTTOU, and the mode is set once the
  // process is in the foreground.
  set_terminal_mode(quiet_mode);
}

void leave_quiet_terminal() noexcept {
  // Blocked stop signals cannot come between the two steps and switch echo
  // off again; one that arrived meanwhile stops the process afterwards.
  const sigset_t stops = signal_set({SIGTSTP, SIGTTIN, SIGTTOU});
  sigset_t before;
  sigprocmask(SIG_BLOCK, &stops, &before);
  terminal_quiet = 0;
  for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
    sigaction(kStopSignals[i], &stop_actions_before[i], nullptr);
  if (in_foreground()) set_terminal_mode(user_terminal_mode);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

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
