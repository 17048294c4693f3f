// SPDX-License-Identifier: Apache-2.0
// Makes one set of temporary resources, extracts the named entries of the
// archive and prints what happened, one line each:
//   directory: PATH / extracted: NAME: CONTENT / error: 0xCODE [reason 0xCODE]
// and, after the object is gone, "left behind: yes" or "left behind: no".
// With --threads=N first, N threads each make their own set side by side and
// extract the named entries ten times, and one line tells whether every
// extracted file held its entry: "threads: all matched" or
// "threads: N mismatched".
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// The entries' contents as one thread extracted them first.
int threads_side_by_side(int count, int argc, char** argv) {
  std::atomic<int> mismatched{0};
  const auto extract_all = [&] {
    try {
      for (int round = 0; round < 10; ++round) {
        VerereruroZezediduv::TempResources files;
        const std::string directory = narrow(files.held_directory());
        for (int i = 2; i < argc; ++i) {
          files.extract(Common::widen(argv[i]).c_str());
          // Every entry of the fixture is its own name repeated.
          const std::string content = content_of(directory + argv[i]);
          const std::string name = argv[i];
          bool same = !content.empty() && content.size() % name.size() == 0;
          for (std::size_t at = 0; same && at < content.size(); at += name.size())
            same = content.compare(at, name.size(), name) == 0;
          if (!same) ++mismatched;
        }
      }
    } catch (const Common::Error&) {
      ++mismatched;
    }
  };
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i) threads.emplace_back(extract_all);
  for (std::thread& thread : threads) thread.join();
  if (mismatched == 0) std::printf("threads: all matched\n");
  else std::printf("threads: %d mismatched\n", mismatched.load());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]).rfind("--threads=", 0) == 0)
    return threads_side_by_side(std::stoi(argv[1] + 10), argc, argv);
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
