// SPDX-License-Identifier: Apache-2.0
// The process entry: the catalog is loaded during static initialisation,
// before any other static object can read a message.

#include "app/Run.h"
#include "platform/Arguments.h"
#include "platform/Interrupts.h"
#include "platform/Process.h"
#include "resources/ProcessStart.h"

namespace {

struct ProcessStart {
  ProcessStart() { Resources::start_process("tarvix"); }
};

ProcessStart process_start __attribute__((init_priority(101)));

}  // namespace

int main(int argc, char** argv) {
  // The arguments may hold the password.
  Platform::disable_core_dumps();
  Platform::install_interrupt_handlers();
  return App::run(Platform::program_arguments(argc, argv));
}
