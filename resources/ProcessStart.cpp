// SPDX-License-Identifier: Apache-2.0
#include "resources/ProcessStart.h"

#include "platform/Process.h"
#include "platform/UnicodeDataHook.h"
#include "resources/CatalogLoader.h"
#include "resources/UnicodeData.h"

namespace Resources {

void start_process() {
  Platform::open_closed_standard_descriptors();
  TextFormat::register_catalog();
  Platform::set_unicode_data_loader([] { install_unicode_data(); });
}

}  // namespace Resources
