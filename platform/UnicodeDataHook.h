// SPDX-License-Identifier: Apache-2.0
#pragma once
// ICU reads its data on the first call that needs it. Most runs never call
// ICU, so handing it the program's data package (found, mapped and checked)
// belongs to the first ICU call, not to start-up: every place that calls
// ICU asks for the data here first, and the entry names the loader.

namespace Platform {

using UnicodeDataLoader = void (*)();

// The loader that prepare_unicode_data runs. Set it once, during start-up:
// before the first ICU call and before other threads start.
void set_unicode_data_loader(UnicodeDataLoader loader);

// Runs the loader once per process (a no-op without one, or afterwards).
// Safe from several threads at once: the first runs the loader, the others
// wait until it has finished. The loader itself must not call it.
void prepare_unicode_data();

}  // namespace Platform
