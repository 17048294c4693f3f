// SPDX-License-Identifier: Apache-2.0
#include "platform/UnicodeDataHook.h"

namespace Platform {

namespace {

// Set during start-up, before any thread could call prepare_unicode_data.
UnicodeDataLoader registered_loader = nullptr;

}  // namespace

void set_unicode_data_loader(UnicodeDataLoader loader) { registered_loader = loader; }

void prepare_unicode_data() {
  // C++ runs the initialiser once; threads that arrive meanwhile wait for it.
  static const bool prepared = [] {
    if (registered_loader != nullptr) registered_loader();
    return true;
  }();
  static_cast<void>(prepared);
}

}  // namespace Platform
