// SPDX-License-Identifier: Apache-2.0
#include "resources/ProcessStart.h"

#include "platform/Process.h"
#include "platform/UnicodeDataHook.h"
#include "resources/CatalogLoader.h"
#include "resources/ProgramName.h"
#include "resources/UnicodeData.h"

namespace Resources {

// Prepares the process; the name is set first because register_catalog prints it when loading
// fails.
void start_process(const char* program_name) {
  set_program_name(program_name);
  Platform::open_closed_standard_descriptors();
  TextFormat::register_catalog();
  // Only registers the loader; it runs at the first prepare_unicode_data call.
  Platform::set_unicode_data_loader([] { install_unicode_data(); });
}

}  // namespace Resources
