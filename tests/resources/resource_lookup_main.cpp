// SPDX-License-Identifier: Apache-2.0
// Looks resources up as the program does and prints what it finds, one line
// per argument: "name: content", "name: missing" or "name: error 0x...".
// An argument "archive:name" asks the archive only. The first argument's
// lookup is the process's first, so it decides whether loose files count.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/Widen.h"
#include "resources/ResourceStore.h"

namespace {

constexpr char kArchivePrefix[] = "archive:";

std::unique_ptr<Fs::i_file> look_up(const char* argument) {
  const std::size_t prefix = std::strlen(kArchivePrefix);
  if (std::strncmp(argument, kArchivePrefix, prefix) == 0) {
    const std::u16string name = Common::widen(argument + prefix);
    return std::unique_ptr<Fs::i_file>(Resources::open_archive_resource(name.c_str()));
  }
  return std::unique_ptr<Fs::i_file>(Resources::resource_opener(argument));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::unique_ptr<Fs::i_file> stream = look_up(argv[i]);
    std::string content;
    char buffer[4096];
    for (std::uint32_t done = 1; stream && done > 0;) {
      stream->read(buffer, sizeof buffer, done);
      content.append(buffer, done);
    }
    if (!stream) {
      std::printf("%s: missing\n", argv[i]);
    } else if (stream->failed()) {
      std::printf("%s: error 0x%x\n", argv[i], static_cast<unsigned>(stream->error().code()));
    } else {
      std::printf("%s: %s\n", argv[i], content.c_str());
    }
  }
  return 0;
}
