// SPDX-License-Identifier: Apache-2.0
#include "platform/Arguments.h"

#include <cstring>

namespace Platform {

namespace {

// These keep the system's own argument memory, not a copy, because erasing must change the bytes
// that process listings read.
int saved_count = 0;
char** saved_arguments = nullptr;

}  // namespace

std::vector<std::string> program_arguments(int argc, char** argv) {
  saved_count = argc;
  saved_arguments = argv;
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void erase_program_argument(std::size_t index, std::size_t offset) {
  // With a saved count of 3, indexes 0 and 1 pass and 2 is refused.
  if (!saved_arguments || index + 1 >= static_cast<std::size_t>(saved_count)) return;
  char* argument = saved_arguments[index + 1];
  const std::size_t length = std::strlen(argument);
  if (offset < length) std::memset(argument + offset, 0, length - offset);
}

}  // namespace Platform
