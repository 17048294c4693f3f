// SPDX-License-Identifier: Apache-2.0
#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT: instead of killing the process where
// it stands, a signal is recorded so the run can release what it built (its
// temporary directory above all) and end with status 128 + the signal.
// SIGPIPE is ignored, so a write to a closed pipe fails and is reported like
// any other failed write.
//
// Waits that must end when such a signal arrives go through
// wait_until_ready: the handler also writes to a pipe that every such wait
// polls beside its descriptor, so a signal that came just before the wait
// began ends it as surely as one that comes during it.

#include <cstdint>
#include <vector>

struct termios;

namespace Platform {

void install_interrupt_handlers();

// The first signal that arrived, or 0.
int pending_interrupt() noexcept;

// The read end of the pipe the handler marks, for a wait that polls its own
// set of descriptors: it is readable from the first interrupt signal on.
// Poll it, never read it, so that it stays readable for every later wait.
// -1 before install_interrupt_handlers.
int interrupt_descriptor() noexcept;

// A long-running server instead: SIGINT, SIGTERM, SIGHUP and SIGQUIT are
// queued (the handler writes their number to a pipe of its own) and never
// recorded as interrupts, so the waits of the checks the server runs go on
// through a reload or a stop; SIGPIPE is ignored. Used instead of
// install_interrupt_handlers, not beside it.
void install_serving_signal_handlers();
// What the next queued signal asks for: kReload for SIGHUP, kStop for the
// others; kNone when none came within timeout_ms (kNoTimeLimit: without
// limit).
enum class ServingSignal { kNone, kReload, kStop };
ServingSignal next_serving_signal(std::int64_t timeout_ms);

// The password prompt's terminal: enter_quiet_terminal sets quiet_mode (echo
// off) on the terminal of standard input, leave_quiet_terminal sets user_mode
// back. Each change discards what was typed and not yet read, so no part of
// a password is left for the shell. In between, the terminal is the user's
// whenever the prompt is not reading: an interrupt signal sets user_mode
// before the run ends; SIGTSTP, SIGTTIN and SIGTTOU set it and then stop
// the process with their default action, and once continued in the
// foreground the prompt sets quiet_mode again before it reads on. Only a
// process in the terminal's foreground changes its mode.
void enter_quiet_terminal(const termios& user_mode, const termios& quiet_mode) noexcept;
void leave_quiet_terminal() noexcept;

enum class Direction { kRead, kWrite };
enum class Readiness { kReady, kTimedOut, kInterrupted, kFailed };

inline constexpr std::int64_t kNoTimeLimit = -1;

// Waits until the descriptor can be read (or has reached its end or an
// error) or can be written (or has a pending error), as select's read and
// write sets report it, for up to timeout_ms in all (kNoTimeLimit: without
// limit). Other signals do not shorten the wait.
Readiness wait_until_ready(int descriptor, Direction direction, std::int64_t timeout_ms);

struct WaitEntry {
  int descriptor;
  Direction direction;
  bool ready = false;  // set by the wait
};

// The same for several descriptors at once: kReady when at least one is
// ready, each of those marked. A negative descriptor is never ready.
Readiness wait_until_any_ready(std::vector<WaitEntry>& entries, std::int64_t timeout_ms);

}  // namespace Platform
