// SPDX-License-Identifier: Apache-2.0
// Makes one set of temporary resources, extracts the named entries of the
// archive and prints what happened, one line each:
//   directory: PATH / extracted: NAME: CONTENT / error: 0xCODE [reason 0xCODE]
// and, after the object is gone, "left behind: yes" or "left behind: no".
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/Error.h"
#include "common/Widen.h"
#include "resources/TempResources.h"

namespace {

using Common::narrow;

std::string content_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

int main(int argc, char** argv) {
  std::string directory;
  try {
    VerereruroZezediduv::TempResources files;
    // Where the directory was made: the held path resolved.
    directory = std::filesystem::canonical(narrow(files.held_directory())).string() + "/";
    std::printf("directory: %s\n", directory.c_str());
    for (int i = 1; i < argc; ++i) {
      files.extract(Common::widen(argv[i]).c_str());
      std::printf("extracted: %s: %s\n", argv[i], content_of(directory + argv[i]).c_str());
    }
  } catch (const Common::Error& error) {
    std::printf("error: 0x%x", static_cast<unsigned>(error.code()));
    if (error.reason().failed()) std::printf(" reason 0x%x", static_cast<unsigned>(error.reason().code()));
    std::printf("\n");
  }
  std::printf("left behind: %s\n", !directory.empty() && std::filesystem::exists(directory) ? "yes" : "no");
  return 0;
}
