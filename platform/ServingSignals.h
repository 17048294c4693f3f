// SPDX-License-Identifier: Apache-2.0
#pragma once
// A long-running server's signals: SIGINT, SIGTERM, SIGHUP and SIGQUIT are
// queued (the handler writes their number to a pipe of its own) and never
// recorded as interrupts (platform/Interrupts.h), so the waits of the checks
// the server runs go on through a reload or a stop; SIGPIPE is ignored.
// Used instead of install_interrupt_handlers, not beside it.

#include <cstdint>

#include "platform/Waits.h"

namespace Platform {

void install_serving_signal_handlers();

// What the next queued signal asks for: kReload for SIGHUP, kStop for the
// others; kNone when none came within timeout_ms (kNoTimeLimit: without
// limit).
enum class ServingSignal { kNone, kReload, kStop };
ServingSignal next_serving_signal(std::int64_t timeout_ms);

}  // namespace Platform
