// SPDX-License-Identifier: Apache-2.0
#include "resources/ProgramName.h"

namespace Resources {

namespace {

// Constant-initialised, so it holds before any static constructor runs.
const char* name_set = nullptr;

}  // namespace

void set_program_name(const char* program_name) { name_set = program_name; }

const char* program_name() { return name_set != nullptr ? name_set : "tarvix"; }

}  // namespace Resources
