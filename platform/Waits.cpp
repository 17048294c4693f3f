// SPDX-License-Identifier: Apache-2.0
#include "platform/Waits.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "platform/Interrupts.h"

namespace Platform {

namespace {

short wanted_events(Direction direction) { return direction == Direction::kRead ? POLLIN : POLLOUT; }

// What select would put the descriptor into its read or write set for.
short ready_events(Direction direction) {
  return direction == Direction::kRead ? (POLLIN | POLLHUP | POLLERR) : (POLLOUT | POLLERR);
}

}  // namespace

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
  polled.push_back({interrupt_descriptor(), POLLIN, 0});
  for (;;) {
    if (pending_interrupt() != 0) return Readiness::kInterrupted;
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
