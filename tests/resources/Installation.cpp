// SPDX-License-Identifier: Apache-2.0
#include "tests/resources/Installation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

namespace ResourceTest {

namespace fs = std::filesystem;

// Gives a test a temporary directory with a copy of a program in it and runs that copy through the
// shell. The constructor makes the directories, install puts the copy in place and run starts it,
// so install has to come before run. An archive to be appended is built by zip from staged files
// and joined to the program's bytes in memory. Whole files travel as byte strings through write
// and read, and write also creates missing parent directories.
void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

installation::installation(std::string program) : program_(std::move(program)) {
  std::random_device random;
  // The random number keeps test processes that run at the same time out of each other's
  // directories.
  root_ = fs::temp_directory_path() / ("tarvix-install-" + std::to_string(random()));
  fs::create_directories(root_ / "bin");
  fs::create_directories(root_ / "start");
}

installation::~installation() {
  // With an error code remove_all reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

fs::path installation::side_file() const {
  fs::path side = executable();
  side += ".dat";
  return side;
}

void installation::add(const std::string& directory, const Files& files) {
  for (const auto& [name, bytes] : files) write(root_ / directory / name, bytes);
}

std::string installation::zip(const Files& files, const std::string& options) {
  const fs::path staging = root_ / "staging";
  fs::remove_all(staging);
  add("staging", files);
  const fs::path archive = root_ / "archive.zip";
  // The zip command adds to an archive that exists, so entries of an earlier call would remain in
  // the new one.
  fs::remove(archive);
  std::string command = "cd '" + staging.string() + "' && zip -q -X " + options + " '" + archive.string() + "'";
  for (const auto& entry : files) command += " '" + entry.first + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read(archive);
}

void installation::install(const std::optional<Files>& appended) {
  std::string program = read(program_);
  if (appended) program += zip(*appended);
  write(executable(), program);
  // The file was written as plain data and needs the execute permission before the shell can start
  // it.
  fs::permissions(executable(), fs::perms::owner_all);
}

std::string installation::run(const std::string& arguments, const std::string& environment, int* status) {
  const fs::path output = root_ / "output.txt";
  const std::string command = "cd '" + (root_ / "start").string() + "' && " + environment + " '" +
                              executable().string() + "' " + arguments + " > '" + output.string() +
                              "' 2>&1 < /dev/null";
  // This is a wait status, not the exit code: an exit with 3 arrives as 768, and WEXITSTATUS turns
  // it back into 3. A command that did not exit normally is reported as -1.
  const int result = std::system(command.c_str());
  if (status) {
    *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  } else {
    EXPECT_EQ(result, 0) << command;
  }
  return read(output);
}

}  // namespace ResourceTest
