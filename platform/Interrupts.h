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

namespace Platform {

void install_interrupt_handlers();

// The first signal that arrived, or 0.
int pending_interrupt() noexcept;

// While the password prompt has echo off, the handler restores it at once.
void note_echo_disabled(bool disabled) noexcept;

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
