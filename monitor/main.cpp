// SPDX-License-Identifier: Apache-2.0
// The entry of tarvix-monitor: the catalog is loaded during static
// initialisation, before any other static object can read a message, from
// the side archive tarvix uses when there is one beside this executable, so
// that one side archive (a private CA added to it, say) serves both.

#include <string>
#include <vector>

#include "exporter/Serve.h"
#include "monitor/Check.h"
#include "platform/Interrupts.h"
#include "platform/Process.h"
#include "resources/ProcessStart.h"
#include "resources/ResourceStore.h"

namespace {

struct ProcessStart {
  ProcessStart() {
    Resources::share_side_file_of(u"tarvix");
    Resources::start_process("tarvix-monitor");
  }
};

ProcessStart process_start __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  // The process holds the password.
  Platform::disable_core_dumps();
  Platform::install_interrupt_handlers();
  return Monitor::run(std::vector<std::string>(argv + 1, argv + argc), Exporter::serve);
}
