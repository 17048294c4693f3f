#include "platform/UnicodeDataHook.h"

namespace Platform {

namespace {

UnicodeDataLoader pending_loader = nullptr;

}  // namespace

void set_unicode_data_loader(UnicodeDataLoader loader) { pending_loader = loader; }

void prepare_unicode_data() {
  // Cleared before the call, so ICU use inside the loader cannot recurse.
  const UnicodeDataLoader loader = pending_loader;
  pending_loader = nullptr;
  if (loader) loader();
}

}  // namespace Platform
