// SPDX-License-Identifier: Apache-2.0
#include "platform/LookupThread.h"

#include <pthread.h>
#include <signal.h>

#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace Platform {

bool start_lookup_thread(std::function<void()> work) {
  // A new thread starts with the mask of the thread that made it.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  bool started = true;
  try {
    std::thread(std::move(work)).detach();
  } catch (const std::system_error&) {
    started = false;
  } catch (const std::bad_alloc&) {
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace Platform

#if defined(__SANITIZE_ADDRESS__)
// A lookup thread that ends as the process exits can be past the point where
// LeakSanitizer stops reading its thread-local storage but before the C
// library frees the resolver state kept there: a leak only in the
// sanitizer's view.
extern "C" const char* __lsan_default_suppressions() { return "leak:__res_context_send\n"; }
#endif
