// SPDX-License-Identifier: Apache-2.0
#pragma once
// The threads name lookups run on. The resolver can be neither interrupted
// nor given a deadline, so each lookup runs on a detached thread, and
// whoever waits for it may stop waiting; the thread then ends alone.

#include <functional>

namespace Platform {

// Runs work on a new detached thread with every signal blocked, so that
// signals are handled by the threads that wait for them. False when no
// thread can be started.
bool start_lookup_thread(std::function<void()> work);

}  // namespace Platform
