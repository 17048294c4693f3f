// SPDX-License-Identifier: Apache-2.0
// Temporary resources: the directory's name and life, and extraction from
// the archive of a copied executable run with a temporary directory of the
// test's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "common/Error.h"
#include "common/Widen.h"
#include "resources/TempResources.h"
#include "tests/resources/Installation.h"

namespace {

namespace fs = std::filesystem;
using ResourceTest::Files;
using VerereruroZezediduv::TempResources;

using Common::narrow;

// Where the directory was made, in directory form: the held path resolved.
std::string made_path(const TempResources& files) {
  return fs::canonical(narrow(files.held_directory())).string() + "/";
}

TEST(TempResources, NamesAreRandomVersion4Uuids) {
  const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  std::set<std::u16string> seen;
  for (int i = 0; i < 200; ++i) {
    const std::u16string name = VerereruroZezediduv::random_uuid_text();
    EXPECT_TRUE(std::regex_match(narrow(name), form)) << narrow(name);
    seen.insert(name);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(TempResources, EachObjectHasItsOwnEmptyDirectoryUntilItIsGone) {
  std::string first, second;
  {
    TempResources one;
    TempResources two;
    first = made_path(one);
    second = made_path(two);
    EXPECT_NE(first, second);
    for (const std::string& directory : {first, second}) {
      ASSERT_FALSE(directory.empty());
      EXPECT_EQ(directory.back(), '/');
      EXPECT_TRUE(fs::is_directory(directory));
      EXPECT_TRUE(fs::is_empty(directory));
      // Nobody but the owner may look inside.
      EXPECT_EQ(fs::status(directory).permissions() & fs::perms::all, fs::perms::owner_all);
    }
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST(TempResources, RefusesNamesThatLeaveTheDirectoryAndMissingEntries) {
  // The test program carries no archive, so no entry exists either.
  for (const char16_t* name : {u"../escape", u"a/b", u"a\\b", u"..", u".", u"", u"4042bcee.0"}) {
    SCOPED_TRACE(narrow(name));
    TempResources files;
    try {
      files.extract(name);
      ADD_FAILURE() << "no error";
    } catch (const Common::Error& error) {
      EXPECT_EQ(error.code(), 0x624e20u);
      EXPECT_EQ(error.text(), u"Internal error");
    }
    EXPECT_TRUE(fs::is_empty(made_path(files)));
  }
}

// The helper program with an archive beside it, run with TMPDIR inside the
// installation.
class TempResourcesExtraction : public testing::Test {
 protected:
  TempResourcesExtraction() : place_(TARVIX_TEMP_RESOURCES_RUN) {
    place_.install(std::nullopt);
    fs::create_directories(temp());
  }
  void archive(const Files& files) { ResourceTest::write(place_.side_file(), place_.zip(files)); }
  fs::path temp() const { return place_.root() / "tmp"; }
  std::string run(const std::string& names, const fs::path& temp_dir) {
    std::string output = place_.run(names, "TMPDIR='" + temp_dir.string() + "'");
    // The directory's name is random; the rest of the report is not.
    const std::string prefix = "directory: " + temp_dir.string() + "/";
    const std::size_t at = output.find(prefix);
    if (at != std::string::npos) output.replace(at + prefix.size(), 36, "UUID");
    return output;
  }
  std::size_t left_in_temp() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(temp()), fs::directory_iterator()));
  }

  ResourceTest::installation place_;
};

TEST_F(TempResourcesExtraction, CopiesEntriesAndRemovesThemAtTheEnd) {
  archive({{"607986c7.0", "first certificate"}, {"dd8e9d41.0", "second"}});
  const std::string d = "directory: " + temp().string() + "/UUID/\n";
  EXPECT_EQ(run("607986c7.0 dd8e9d41.0", temp()),
            d + "extracted: 607986c7.0: first certificate\nextracted: dd8e9d41.0: second\nleft behind: no\n");
  // The same name twice rewrites the file; it is deleted once.
  EXPECT_EQ(run("dd8e9d41.0 dd8e9d41.0", temp()),
            d + "extracted: dd8e9d41.0: second\nextracted: dd8e9d41.0: second\nleft behind: no\n");
  EXPECT_EQ(left_in_temp(), 0u);
}

// Checks of several accounts extract their certificates at once: entries
// read side by side must not take each other's bytes.
TEST_F(TempResourcesExtraction, ThreadsExtractSideBySide) {
  const auto repeated = [](const std::string& name) {
    std::string content;
    while (content.size() < (256 << 10)) content += name;
    return content;
  };
  const Files entries{{"607986c7.0", repeated("607986c7.0")}, {"dd8e9d41.0", repeated("dd8e9d41.0")}};
  // Both ways a program carries its archive: appended, and beside it.
  for (const bool appended : {true, false}) {
    SCOPED_TRACE(appended ? "appended" : "side file");
    if (appended) place_.install(entries);
    else archive(entries);
    EXPECT_EQ(place_.run("--threads=8 607986c7.0 dd8e9d41.0", "TMPDIR='" + temp().string() + "'"),
              "threads: all matched\n");
    EXPECT_EQ(left_in_temp(), 0u);
  }
}

TEST_F(TempResourcesExtraction, AnErrorStillRemovesTheDirectory) {
  archive({{"607986c7.0", "first certificate"}});
  EXPECT_EQ(run("607986c7.0 missing.0", temp()), "directory: " + temp().string() +
                                                     "/UUID/\nextracted: 607986c7.0: first certificate\n"
                                                     "error: 0x624e20\nleft behind: no\n");
  EXPECT_EQ(left_in_temp(), 0u);
}

// An entry that is there but does not open: the report is the internal
// error alone, without the entry's own error.
TEST_F(TempResourcesExtraction, AnEntryThatDoesNotOpenIsAnInternalErrorAlone) {
  std::string zip = place_.zip({{"607986c7.0", "first certificate"}});
  zip[zip.find("PK\x03\x04") + 3] = '\x05';  // the local header's signature
  ResourceTest::write(place_.side_file(), zip);
  EXPECT_EQ(run("607986c7.0", temp()), "directory: " + temp().string() + "/UUID/\nerror: 0x624e20\nleft behind: no\n");
}

// The damaged entry is copied to its end before its CRC fails; the partial
// file is deleted so that the directory can go too.
TEST_F(TempResourcesExtraction, PartlyWrittenFileIsDeletedWithItsDirectory) {
  std::string zip = place_.zip({{"607986c7.0", "certificate text that gets damaged"}});
  zip[zip.find("certificate text")] = 'C';
  ResourceTest::write(place_.side_file(), zip);
  EXPECT_EQ(run("607986c7.0", temp()),
            "directory: " + temp().string() + "/UUID/\nerror: 0x4000d\nleft behind: no\n");
  EXPECT_EQ(left_in_temp(), 0u);
}

TEST_F(TempResourcesExtraction, MissingTemporaryDirectoryFailsWhenTheDirectoryIsMade) {
  archive({{"607986c7.0", "first certificate"}});
  const fs::path missing = place_.root() / "no-such-dir";
  EXPECT_EQ(run("607986c7.0", missing), "error: 0x4000a reason 0xfff0\nleft behind: no\n");
}

}  // namespace
