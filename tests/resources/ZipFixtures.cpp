// SPDX-License-Identifier: Apache-2.0
#include "tests/resources/ZipFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace ZipTest {

namespace {

// Makes the ZIP fixtures on first use and hands out their directory and bytes. A request through
// fixture reaches fixture_directory, whose static store runs the Python script in its constructor.
// If the script fails, that is recorded as a test failure and the path is set all the same, so
// files that are absent are then reported one by one by fixture.
class fixture_store {
 public:
  fixture_store() {
    std::random_device random;
    directory_ = std::filesystem::temp_directory_path() / ("tarvix-zip-" + std::to_string(random()));
    // Without the variable the script is looked for from the current directory.
    const char* source = std::getenv("TARVIX_SOURCE_DIR");
    const std::string script = std::string(source ? source : ".") + "/tests/resources/make_zip_fixtures.py";
    const std::string command = std::string(TARVIX_PYTHON) + " '" + script + "' '" + directory_.string() + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "could not make the ZIP fixtures: " << command;
    path_ = directory_.string() + "/";
  }
  ~fixture_store() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

}  // namespace

const std::string& fixture_directory() {
  // Built at the first call and kept until the process exits, so the returned reference stays
  // valid throughout the tests.
  static fixture_store store;
  return store.path();
}

std::string fixture(const std::string& name) {
  std::ifstream in(fixture_directory() + name, std::ios::binary);
  EXPECT_TRUE(in) << "missing fixture " << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace ZipTest
