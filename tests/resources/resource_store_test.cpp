// The resource store as a user meets it: a copy of a real executable in a
// directory of its own, loose files beside it or in the start directory, an
// archive appended to it or lying beside it as the side file. The archives
// are made by the zip command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "resources/ResourceStore.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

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

// A directory with bin/ (the executable) and start/ (the directory it is
// started from), removed with the object.
class installation {
 public:
  installation() {
    std::random_device random;
    root_ = fs::temp_directory_path() / ("tarvix-store-" + std::to_string(random()));
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "start");
  }
  ~installation() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path executable() const { return root_ / "bin" / "tool"; }

  void add(const std::string& directory, const Files& files) {
    for (const auto& [name, bytes] : files) write(root_ / directory / name, bytes);
  }

  std::string zip(const Files& files) {
    const fs::path staging = root_ / "staging";
    fs::remove_all(staging);
    add("staging", files);
    const fs::path archive = root_ / "archive.zip";
    fs::remove(archive);
    std::string command = "cd '" + staging.string() + "' && zip -q -X '" + archive.string() + "'";
    for (const auto& entry : files) command += " '" + entry.first + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read(archive);
  }

  // The executable, with the archive appended when there is one.
  void install(const std::optional<Files>& appended) {
    std::string program = read(TARVIX_RESOURCE_LOOKUP);
    if (appended) program += zip(*appended);
    write(executable(), program);
    fs::permissions(executable(), fs::perms::owner_all);
  }

  std::string run(const std::string& arguments) {
    const fs::path output = root_ / "output.txt";
    const std::string command = "cd '" + (root_ / "start").string() + "' && '" + executable().string() + "' " +
                                arguments + " > '" + output.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return read(output);
  }

 private:
  fs::path root_;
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
    fs::path side = place.executable();
    side += ".dat";
    if (r.side) write(side, place.zip(*r.side));
    if (r.side_bytes) write(side, r.side_bytes);
    EXPECT_EQ(place.run("tarvix.msg"), r.expected);
  }
}

TEST(ResourceStore, DamagedEntryIsOpenedWithItsError) {
  installation place;
  place.install(std::nullopt);
  std::string archive = place.zip({{"tarvix.msg", "some text to damage"}});
  const std::size_t data = archive.find("some text");
  archive[data] = 'S';
  fs::path side = place.executable();
  side += ".dat";
  write(side, archive);
  EXPECT_EQ(place.run("tarvix.msg"), "tarvix.msg: error 0x4000d\n");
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
