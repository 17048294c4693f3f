// SPDX-License-Identifier: Apache-2.0
// The process entry: the catalog is loaded during static initialisation,
// before any other static object can read a message. Closed standard
// descriptors are filled in before that first file is opened.

#include "app/Run.h"
#include "platform/Arguments.h"
#include "platform/Interrupts.h"
#include "platform/Process.h"
#include "platform/UnicodeDataHook.h"
#include "resources/UnicodeData.h"
#include "resources/CatalogLoader.h"

namespace {

struct CatalogRegistration {
  // ICU's data is read from the resources by the first ICU call, after the
  // catalog, whose lookup decides whether loose files count. Unpacking it
  // here would cost every run several milliseconds and megabytes, though
  // most runs never call ICU.
  CatalogRegistration() {
    Platform::open_closed_standard_descriptors();
    TextFormat::register_catalog();
    Platform::set_unicode_data_loader([] { Resources::install_unicode_data(); });
  }
};

CatalogRegistration catalog_registration __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  // The arguments may hold the password.
  Platform::disable_core_dumps();
  Platform::install_interrupt_handlers();
  return App::run(Platform::program_arguments(argc, argv));
}
