// SPDX-License-Identifier: Apache-2.0
// The resource store as a user meets it: a copy of a real executable in a
// directory of its own, loose files beside it or in the start directory, an
// archive appended to it or lying beside it as the side file. The archives
// are made by the zip command.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "resources/ResourceStore.h"
#include "tests/resources/Installation.h"

namespace {

using ResourceTest::Files;
using ResourceTest::write;

struct installation : ResourceTest::installation {
  installation() : ResourceTest::installation(TARVIX_RESOURCE_LOOKUP) {}
};

const Files kArchive = {{"tarvix.msg", "archive catalog"}, {"resource.xml", "archive table"}};

TEST(ResourceStore, FirstLookupDecidesWhetherLooseFilesCount) {
  struct row {
    int line;
    Files in_start;
    Files beside_executable;
    const char* arguments;
    const char* expected;
  };
  const row rows[] = {
      // Nothing loose for the first lookup: a loose table beside the
      // executable is never read in that run.
      {__LINE__, {}, {{"resource.xml", "loose table"}}, "tarvix.msg resource.xml",
       "tarvix.msg: archive catalog\nresource.xml: archive table\n"},
      // A loose catalog in the start directory keeps the disk in play.
      {__LINE__, {{"tarvix.msg", "loose catalog"}}, {{"resource.xml", "loose table"}}, "tarvix.msg resource.xml",
       "tarvix.msg: loose catalog\nresource.xml: loose table\n"},
      // The start directory comes before the executable's.
      {__LINE__, {{"tarvix.msg", "start"}}, {{"tarvix.msg", "beside"}}, "tarvix.msg", "tarvix.msg: start\n"},
      {__LINE__, {}, {{"tarvix.msg", "beside"}}, "tarvix.msg resource.xml",
       "tarvix.msg: beside\nresource.xml: archive table\n"},
      // A relative path in the name.
      {__LINE__, {{"sub/x.txt", "nested"}}, {}, "sub/x.txt tarvix.msg", "sub/x.txt: nested\ntarvix.msg: archive catalog\n"},
      // The archive-only lookup ignores loose files.
      {__LINE__, {{"tarvix.msg", "loose catalog"}, {"resource.xml", "loose table"}}, {}, "tarvix.msg archive:resource.xml",
       "tarvix.msg: loose catalog\narchive:resource.xml: archive table\n"},
      {__LINE__, {}, {}, "missing.txt tarvix.msg", "missing.txt: missing\ntarvix.msg: archive catalog\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    installation place;
    place.install(kArchive);
    place.add("start", r.in_start);
    place.add("bin", r.beside_executable);
    EXPECT_EQ(place.run(r.arguments), r.expected);
  }
}

TEST(ResourceStore, SideFileTakesThePlaceOfTheAppendedArchive) {
  struct row {
    int line;
    std::optional<Files> appended;
    std::optional<Files> side;
    const char* side_bytes;  // when side is empty: raw bytes, not an archive
    const char* expected;
  };
  const row rows[] = {
      {__LINE__, kArchive, Files{{"tarvix.msg", "side catalog"}}, nullptr, "tarvix.msg: side catalog\n"},
      {__LINE__, std::nullopt, Files{{"tarvix.msg", "side catalog"}}, nullptr, "tarvix.msg: side catalog\n"},
      // A side file that is not an archive is used all the same: nothing
      // can be found in it.
      {__LINE__, kArchive, std::nullopt, "not an archive", "tarvix.msg: missing\n"},
      {__LINE__, std::nullopt, std::nullopt, nullptr, "tarvix.msg: missing\n"},
      // Entry names match without regard to case.
      {__LINE__, Files{{"TARVIX.MSG", "upper case"}}, std::nullopt, nullptr, "tarvix.msg: upper case\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    installation place;
    place.install(r.appended);
    if (r.side) write(place.side_file(), place.zip(*r.side));
    if (r.side_bytes) write(place.side_file(), r.side_bytes);
    EXPECT_EQ(place.run("tarvix.msg"), r.expected);
  }
}

TEST(ResourceStore, DamagedEntryIsOpenedWithItsError) {
  installation place;
  place.install(std::nullopt);
  std::string archive = place.zip({{"tarvix.msg", "some text to damage"}});
  const std::size_t data = archive.find("some text");
  archive[data] = 'S';
  write(place.side_file(), archive);
  EXPECT_EQ(place.run("tarvix.msg"), "tarvix.msg: error 0x4000d\n");
}

// A uid that no account of the test machine uses: the files it owns stand
// for files another user planted.
constexpr uid_t kAnotherUser = 54321;

// Loose and side files that someone else could have put there are treated
// as absent, with one line on standard error that says why.
TEST(ResourceStore, FilesOthersCouldHaveWrittenAreNotRead) {
  enum class planted { in_start, side_file };
  struct row {
    int line;
    planted where;
    uid_t file_owner;
    mode_t file_mode;
    uid_t directory_owner;
    mode_t directory_mode;
    const char* why;  // null: the file is read
  };
  const uid_t me = geteuid();
  const row rows[] = {
      // The start directory as /tmp is: anyone may create files there.
      {__LINE__, planted::in_start, kAnotherUser, 0644, me, 01777, "it belongs to another user"},
      {__LINE__, planted::in_start, me, 0644, me, 01777, nullptr},
      {__LINE__, planted::in_start, me, 0664, me, 0755, "group or others may write to it"},
      {__LINE__, planted::in_start, me, 0646, me, 0755, "group or others may write to it"},
      {__LINE__, planted::in_start, me, 0644, me, 0777, "group or others may write to its directory"},
      {__LINE__, planted::in_start, me, 0644, me, 0775, "group or others may write to its directory"},
      {__LINE__, planted::in_start, me, 0644, kAnotherUser, 0755, "its directory belongs to another user"},
      {__LINE__, planted::in_start, 0, 0444, 0, 0755, nullptr},
      {__LINE__, planted::side_file, kAnotherUser, 0644, me, 0755, "it belongs to another user"},
      {__LINE__, planted::side_file, me, 0666, me, 0755, "group or others may write to it"},
      {__LINE__, planted::side_file, me, 0644, me, 01777, nullptr},
      {__LINE__, planted::side_file, me, 0644, me, 0757, "group or others may write to its directory"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    installation place;
    place.install(kArchive);
    std::filesystem::path file;
    if (r.where == planted::in_start) {
      file = place.root() / "start" / "tarvix.msg";
      write(file, "planted catalog");
    } else {
      file = place.side_file();
      write(file, place.zip({{"tarvix.msg", "planted catalog"}}));
    }
    ASSERT_EQ(chown(file.c_str(), r.file_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(file.c_str(), r.file_mode), 0);
    ASSERT_EQ(chown(file.parent_path().c_str(), r.directory_owner, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(chmod(file.parent_path().c_str(), r.directory_mode), 0);
    const std::string output = place.run("tarvix.msg");
    if (r.why) {
      EXPECT_EQ(output, "tarvix: not using " + file.string() + ": " + r.why + "\ntarvix.msg: archive catalog\n");
    } else {
      EXPECT_EQ(output, "tarvix.msg: planted catalog\n");
    }
    // The installation removes what it made.
    chmod(file.parent_path().c_str(), 0755);
  }
}

TEST(ResourceStore, SideFileReplacesTheExtensionOfTheFileName) {
  struct row {
    int line;
    const char16_t* executable;
    const char16_t* side;
  };
  const row rows[] = {
      {__LINE__, u"/opt/tools/prog", u"/opt/tools/prog.dat"},
      {__LINE__, u"/opt/tools/prog.exe", u"/opt/tools/prog.dat"},
      {__LINE__, u"/opt/tools/prog.tar.gz", u"/opt/tools/prog.tar.dat"},
      {__LINE__, u"/opt/tools/prog.", u"/opt/tools/prog.dat"},
      {__LINE__, u"/opt/tools/.prog", u"/opt/tools/.prog.dat"},
      // A dot in a directory name never moves the side file out of the
      // executable's directory.
      {__LINE__, u"/tmp/a.b/prog", u"/tmp/a.b/prog.dat"},
      {__LINE__, u"prog", u"prog.dat"},
      {__LINE__, u".prog", u".prog.dat"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    EXPECT_EQ(Resources::side_file_path(r.executable), r.side);
  }
}

}  // namespace
