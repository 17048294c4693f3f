// SPDX-License-Identifier: Apache-2.0
#pragma once
// The program's arguments as the system hands them over.

#include <string>
#include <vector>

namespace Platform {

// The bytes of the arguments after the program path.
std::vector<std::string> program_arguments(int argc, char** argv);

// Overwrites argument index (0 is the first after the program path) with
// zero bytes from byte offset on, so process listings no longer show them.
// Does nothing for an argument that program_arguments did not see.
void erase_program_argument(std::size_t index, std::size_t offset);

}  // namespace Platform
