// SPDX-License-Identifier: Apache-2.0
#pragma once
// Waits for descriptors that end when an interrupt signal arrives
// (platform/Interrupts.h), also one that came before the wait began: they
// poll the pipe the interrupt handler marks beside their own descriptors.
// Other signals do not shorten a wait.

#include <cstdint>
#include <vector>

namespace Platform {

enum class Direction { kRead, kWrite };
enum class Readiness { kReady, kTimedOut, kInterrupted, kFailed };

inline constexpr std::int64_t kNoTimeLimit = -1;

// Waits until the descriptor can be read (or has reached its end or an
// error) or can be written (or has a pending error), as select's read and
// write sets report it, for up to timeout_ms in all (kNoTimeLimit: without
// limit).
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
