// SPDX-License-Identifier: Apache-2.0
#include "monitor/Password.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;

// A directory of its own for the files of one test, removed after it.
class PasswordFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Another build's run of the same test may be under way.
    directory_ = fs::temp_directory_path() / ("monitor_password_test." + std::to_string(std::random_device()()));
    ASSERT_TRUE(fs::create_directory(directory_));
  }
  void TearDown() override {
    unsetenv("CREDENTIALS_DIRECTORY");
    fs::remove_all(directory_);
  }

  std::string file(const std::string& name, const std::string& bytes, fs::perms mode) {
    const fs::path path = directory_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
    return path.string();
  }

  fs::path directory_;
};

constexpr fs::perms kOwnerOnly = fs::perms::owner_read | fs::perms::owner_write;

TEST_F(PasswordFileTest, FirstLineWithoutItsLineEnd) {
  const struct {
    int line;
    std::string bytes;
    std::u16string password;
  } rows[] = {
      {__LINE__, "s3cret\n", u"s3cret"},
      {__LINE__, "s3cret", u"s3cret"},
      {__LINE__, "s3cret\r\n", u"s3cret"},
      {__LINE__, "one\ntwo\n", u"one"},
      {__LINE__, "one\r\ntwo\r\n", u"one"},
      {__LINE__, "in\rside\n", u"in\rside"},
      {__LINE__, " spaced \n", u" spaced "},
      {__LINE__, "p\xC3\xA4ss\n", u"p\u00E4ss"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string path = file("password", row.bytes, kOwnerOnly);
    const Monitor::PasswordResult result = Monitor::read_password(path, 1000);
    EXPECT_EQ(result.problem, "");
    EXPECT_TRUE(result.password == row.password);
    EXPECT_FALSE(result.prompted);
  }
}

TEST_F(PasswordFileTest, RefusalsNameTheFile) {
  const struct {
    int line;
    std::string bytes;
    fs::perms mode;
    std::string problem;  // after the path
  } rows[] = {
      {__LINE__, "", kOwnerOnly, " holds no password"},
      {__LINE__, "\n", kOwnerOnly, " holds no password"},
      {__LINE__, "\r\nsecond\n", kOwnerOnly, " holds no password"},
      {__LINE__, "s3cret\n", kOwnerOnly | fs::perms::others_read,
       " may be read by its group or others; allow its owner only (chmod 600), or the running user's own group "
       "(chmod 640)"},
      {__LINE__, "s3cret\n", kOwnerOnly | fs::perms::group_write,
       " may be written by its group or others; allow its owner only (chmod 600)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string path = file("password", row.bytes, row.mode);
    const Monitor::PasswordResult result = Monitor::read_password(path, 1000);
    EXPECT_TRUE(result.password.empty());
    EXPECT_EQ(result.problem, "the password file " + path + row.problem);
  }
}

TEST_F(PasswordFileTest, FilesThatCannotBeReadSayWhy) {
  const std::string missing = (directory_ / "missing").string();
  const std::string directory = directory_.string();
  // A regular file of this user, mode 0600, whose first page is no memory.
  const std::string unreadable = "/proc/self/mem";
  const struct {
    int line;
    std::string path;
    std::string problem;
  } rows[] = {
      {__LINE__, missing, "cannot open the password file " + missing + " (No such file or directory)"},
      {__LINE__, directory, "the password file " + directory + " is not a regular file"},
      {__LINE__, unreadable, "cannot read the password file " + unreadable + " (Input/output error)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Monitor::PasswordResult result = Monitor::read_password(row.path, 1000);
    EXPECT_TRUE(result.password.empty());
    EXPECT_EQ(result.problem, row.problem);
  }
}

// The service manager makes the credential for the service's user alone,
// whatever its bits.
TEST_F(PasswordFileTest, CredentialOfTheServiceManager) {
  file("password", "s3cret\r\nsecond\n", kOwnerOnly | fs::perms::others_read);
  setenv("CREDENTIALS_DIRECTORY", directory_.c_str(), 1);
  const Monitor::PasswordResult result = Monitor::read_password(std::nullopt, 1000);
  EXPECT_EQ(result.problem, "");
  EXPECT_TRUE(result.password == u"s3cret");

  setenv("CREDENTIALS_DIRECTORY", (directory_ / "none").c_str(), 1);
  const std::string missing = (directory_ / "none" / "password").string();
  EXPECT_EQ(Monitor::read_password(std::nullopt, 1000).problem,
            "cannot open the password file " + missing + " (No such file or directory)");
}

}  // namespace
