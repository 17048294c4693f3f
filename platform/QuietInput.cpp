// SPDX-License-Identifier: Apache-2.0
#include "platform/QuietInput.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <iterator>

namespace Platform {

namespace {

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

}  // namespace

QuietInput::QuietInput() {
  termios user_mode{};
  if (tcgetattr(STDIN_FILENO, &user_mode) != 0) return;
  termios quiet_mode = user_mode;
  quiet_mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  enter_quiet_terminal(user_mode, quiet_mode);
  active_ = true;
}

QuietInput::~QuietInput() {
  if (active_) leave_quiet_terminal();
}

void give_terminal_back_on_interrupt() noexcept {
  // Cleared first, so that a stop signal handled in between cannot switch
  // echo off again once the terminal is back.
  const bool was_quiet = terminal_quiet != 0;
  terminal_quiet = 0;
  if (was_quiet && in_foreground()) set_terminal_mode(user_terminal_mode);
}

}  // namespace Platform
