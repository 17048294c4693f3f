// SPDX-License-Identifier: Apache-2.0
#include "platform/UnicodeDataHook.h"

#include <atomic>
#include <mutex>

namespace Platform {

namespace {

// Null once the loader has run. Threads that find it set wait on the lock
// until the loader is done, so none calls ICU before the data is in place.
std::atomic<UnicodeDataLoader> pending_loader{nullptr};
std::mutex loading;
// ICU use inside the loader must not wait for the loader.
thread_local bool inside_loader = false;

}  // namespace

void set_unicode_data_loader(UnicodeDataLoader loader) { pending_loader.store(loader, std::memory_order_release); }

void prepare_unicode_data() {
  if (pending_loader.load(std::memory_order_acquire) == nullptr || inside_loader) return;
  const std::lock_guard<std::mutex> lock(loading);
  const UnicodeDataLoader loader = pending_loader.load(std::memory_order_acquire);
  if (loader == nullptr) return;
  inside_loader = true;
  loader();
  inside_loader = false;
  pending_loader.store(nullptr, std::memory_order_release);
}

}  // namespace Platform
