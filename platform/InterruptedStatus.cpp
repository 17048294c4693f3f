// SPDX-License-Identifier: Apache-2.0
#include "platform/InterruptedStatus.h"

#include "platform/Interrupts.h"

namespace Platform {

// Adds pending_interrupt's signal number to 128: SIGINT (2) gives 130.
int interrupted_status() noexcept { return 128 + pending_interrupt(); }

}  // namespace Platform
