// The process entry: the catalog is loaded during static initialisation,
// before any other static object can read a message.

#include "app/Run.h"
#include "platform/Arguments.h"
#include "platform/Interrupts.h"
#include "platform/UnicodeDataHook.h"
#include "resources/UnicodeData.h"
#include "textformat/Catalog.h"

namespace {

struct CatalogRegistration {
  // ICU's data is read from the resources by the first ICU call, after the
  // catalog, whose lookup decides whether loose files count. Unpacking it
  // here would cost every run several milliseconds and megabytes, though
  // most runs never call ICU.
  CatalogRegistration() {
    TextFormat::register_catalog();
    Platform::set_unicode_data_loader([] { Resources::install_unicode_data(); });
  }
};

CatalogRegistration catalog_registration __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  Platform::install_interrupt_handlers();
  return App::run(Platform::program_arguments(argc, argv));
}
