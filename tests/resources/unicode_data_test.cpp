// SPDX-License-Identifier: Apache-2.0
// ICU's data from the resources, seen from a copied executable: a package
// made by icupkg with an item of its own shows whether ICU really reads the
// package that the resource store hands it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "resources/UnicodeData.h"
#include "tests/resources/Installation.h"

namespace {

using ResourceTest::Files;

// An ICU package holding one item, tarvix_marker.tvx, with a valid data
// header (size, magic 0xda27, little-endian, ASCII, format "Tvx ").
std::string marker_package(ResourceTest::installation& place) {
  std::string item = {32, 0, '\xda', '\x27', 20, 0, 0, 0, 0, 0, 2, 0, 'T', 'v', 'x', ' ', 1, 0, 0, 0, 1, 0, 0, 0};
  item.resize(32, '\0');
  item += "tarvix marker text";
  place.add("icu-source", {{"tarvix_marker.tvx", item}, {"list.txt", "tarvix_marker.tvx\n"}});
  const std::string source = (place.root() / "icu-source").string();
  const std::string package = (place.root() / Resources::unicode_data_name()).string();
  const std::string command = std::string(TARVIX_ICUPKG) + " -s '" + source + "' -a '" + source +
                              "/list.txt' new '" + package + "' > /dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ResourceTest::read(package);
}

// An archive as the build packs it: the package stored, its bytes aligned.
std::string packed_by_the_build(ResourceTest::installation& place, const std::string& package) {
  place.add("pack", {{Resources::unicode_data_name(), package}, {"resource.xml", "<resources/>"}});
  const std::string pack = (place.root() / "pack").string();
  const std::string archive = (place.root() / "pack.zip").string();
  const std::string command = std::string(TARVIX_PYTHON) + " '" + TARVIX_MAKE_ARCHIVE + "' '" + archive + "' '" +
                              pack + "/" + Resources::unicode_data_name() + "' --resource-table '" + pack +
                              "/resource.xml'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return ResourceTest::read(archive);
}

void append_as_the_build(ResourceTest::installation& place, const std::string& archive) {
  ResourceTest::write(place.root() / "append.zip", archive);
  const std::string command = std::string(TARVIX_PYTHON) + " '" + TARVIX_MAKE_ARCHIVE + "' --append '" +
                              (place.root() / "append.zip").string() + "' '" + place.executable().string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(UnicodeData, IcuReadsThePackageOfTheResources) {
  // archive: deflated by zip; stored_unaligned: zip -0, the data at an odd
  // offset; side_file/appended: packed (and appended) as the build does.
  // stored_altered: as stored_unaligned, one byte of the marker item's text
  // changed afterwards, so the entry's CRC-32 no longer matches;
  // side_file_altered and appended_altered: the same change made to an
  // archive packed as the build does.
  enum class place_at {
    archive,
    stored_unaligned,
    stored_altered,
    side_file,
    side_file_altered,
    appended,
    appended_altered,
    start_directory,
    side_file_truncated,
    start_directory_truncated,
    nowhere
  };
  enum class content { marker, trimmed, bytes_23, not_a_package, first_32_kib, first_4_kib };
  struct row {
    int line;
    place_at where;
    content what;
    std::string expected;
  };
  const row rows[] = {
      // Only the running executable, which cannot be written while it runs,
      // is read in place: stored and aligned as the build packs it. A side
      // file or a loose package could be rewritten or cut during the run, so
      // it is copied, as a deflated or unaligned entry is.
      {__LINE__, place_at::archive, content::marker, "installed: yes\nmarker: found in memory\n"},
      {__LINE__, place_at::stored_unaligned, content::marker, "installed: yes\nmarker: found in memory\n"},
      {__LINE__, place_at::stored_altered, content::marker, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::side_file, content::marker, "installed: yes\nmarker: found in memory\n"},
      {__LINE__, place_at::appended, content::marker, "installed: yes\nmarker: found in tool\n"},
      // Damage inside an item is found by the CRC-32 however the archive is
      // packed: the shape check reads only the header and the table.
      {__LINE__, place_at::side_file_altered, content::marker, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::appended_altered, content::marker, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::start_directory, content::marker, "installed: yes\nmarker: found in memory\n"},
      // Cut to nothing once installed, as by "truncate" or "cp" over it.
      {__LINE__, place_at::side_file_truncated, content::marker, "installed: yes\nmarker: found in memory\n"},
      {__LINE__, place_at::start_directory_truncated, content::marker, "installed: yes\nmarker: found in memory\n"},
      {__LINE__, place_at::side_file, content::trimmed, "installed: yes\nmarker: missing\n"},
      {__LINE__, place_at::archive, content::trimmed, "installed: yes\nmarker: missing\n"},
      // Declined: ICU goes on with the data of the system's library.
      {__LINE__, place_at::archive, content::bytes_23, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::start_directory, content::not_a_package, "installed: no\nmarker: missing\n"},
      // A truncated package keeps a table of contents that points past its end.
      {__LINE__, place_at::start_directory, content::first_32_kib, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::start_directory, content::first_4_kib, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::side_file, content::first_32_kib, "installed: no\nmarker: missing\n"},
      {__LINE__, place_at::nowhere, content::marker, "installed: no\nmarker: missing\n"},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    ResourceTest::installation place(TARVIX_UNICODE_DATA_PROBE);
    place.install(std::nullopt);
    std::string package;
    switch (r.what) {
      case content::marker: package = marker_package(place); break;
      case content::trimmed: package = ResourceTest::read(TARVIX_ICU_DATA); break;
      case content::bytes_23: package = std::string(23, 'x'); break;
      case content::not_a_package: package = std::string(4096, 'x'); break;
      case content::first_32_kib: package = ResourceTest::read(TARVIX_ICU_DATA).substr(0, 32768); break;
      case content::first_4_kib: package = ResourceTest::read(TARVIX_ICU_DATA).substr(0, 4096); break;
    }
    const Files files = {{Resources::unicode_data_name(), package}};
    if (r.where == place_at::archive) ResourceTest::write(place.side_file(), place.zip(files));
    if (r.where == place_at::stored_unaligned) ResourceTest::write(place.side_file(), place.zip(files, "-0"));
    if (r.where == place_at::stored_altered) {
      std::string archive = place.zip(files, "-0");
      archive[archive.find("tarvix marker text")] = 'T';
      ResourceTest::write(place.side_file(), archive);
    }
    std::string built;
    if (r.where == place_at::side_file || r.where == place_at::side_file_altered ||
        r.where == place_at::side_file_truncated || r.where == place_at::appended ||
        r.where == place_at::appended_altered) {
      built = packed_by_the_build(place, package);
    }
    if (r.where == place_at::side_file_altered || r.where == place_at::appended_altered) {
      built[built.find("tarvix marker text")] = 'T';
    }
    if (r.where == place_at::side_file || r.where == place_at::side_file_altered ||
        r.where == place_at::side_file_truncated) {
      ResourceTest::write(place.side_file(), built);
    }
    if (r.where == place_at::appended || r.where == place_at::appended_altered) append_as_the_build(place, built);
    if (r.where == place_at::start_directory || r.where == place_at::start_directory_truncated) {
      place.add("start", files);
    }
    std::string environment;
    if (r.where == place_at::side_file_truncated) {
      environment = "TARVIX_TRUNCATE_AFTER_INSTALL='" + place.side_file().string() + "'";
    }
    if (r.where == place_at::start_directory_truncated) {
      environment = "TARVIX_TRUNCATE_AFTER_INSTALL='" +
                    (place.root() / "start" / Resources::unicode_data_name()).string() + "'";
    }
    // ICU formats numbers in every case, with the package or without it.
    EXPECT_EQ(place.run("", environment), r.expected + "number: 1.234,5\n");
  }
}

}  // namespace
