// SPDX-License-Identifier: Apache-2.0
#pragma once
// The name that starts the lines the resources layer writes to standard
// error itself (an unsafe file passed over, a catalog that cannot be
// loaded), so that an operator reading a log knows which program wrote it.

namespace Resources {

// Set by each executable before its first resource lookup (start_process
// does it); program_name must live until the process ends (a literal).
// Callable during static initialisation.
void set_program_name(const char* program_name);

// The name set, or "tarvix" when none was.
const char* program_name();

}  // namespace Resources
