#include "platform/Arguments.h"

#include "platform/Utf8.h"

namespace Platform {

std::vector<std::u16string> program_arguments(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(decode_utf8(argv[i]));
  return arguments;
}

}  // namespace Platform
