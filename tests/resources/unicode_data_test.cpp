// SPDX-License-Identifier: Apache-2.0
// ICU's data from the resources, seen from a copied executable: a package
// made by icupkg with an item of its own shows whether ICU really reads the
// package that the resource store hands it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
  // Where the package lies: the side file, the archive appended to the
  // executable, the start directory (loose), or nowhere.
  enum class place_at { side_file, appended, start_directory, nowhere };
  // How an archive holds it: deflated by zip, stored by zip -0 (its data at
  // an odd offset), or stored and aligned as the build packs it.
  enum class packing { deflated, stored_unaligned, built, loose };
  // What happens to it: nothing, one byte of the marker item's text changed
  // after packing (the entry's CRC-32 no longer matches), or the file cut to
  // nothing once the package is installed (as "truncate" or "cp" over it
  // would).
  enum class change { none, altered, truncated_after_install };
  enum class content { marker, trimmed, bytes_23, not_a_package, first_32_kib, first_4_kib };
  struct row {
    int line;
    place_at where;
    packing how;
    change what_happens;
    content what;
    std::string expected;
  };
  const std::string found_in_memory = "installed: yes\nmarker: found in memory\n";
  const std::string declined = "installed: no\nmarker: missing\n";
  const row rows[] = {
      // Only the running executable, which cannot be written while it runs,
      // is read in place: stored and aligned as the build packs it. A side
      // file or a loose package could be rewritten or cut during the run, so
      // it is copied, as a deflated or unaligned entry is.
      {__LINE__, place_at::side_file, packing::deflated, change::none, content::marker, found_in_memory},
      {__LINE__, place_at::side_file, packing::stored_unaligned, change::none, content::marker, found_in_memory},
      {__LINE__, place_at::side_file, packing::built, change::none, content::marker, found_in_memory},
      {__LINE__, place_at::appended, packing::built, change::none, content::marker,
       "installed: yes\nmarker: found in tool\n"},
      {__LINE__, place_at::start_directory, packing::loose, change::none, content::marker, found_in_memory},
      // Damage inside an item is found by the CRC-32 however the archive is
      // packed: the shape check reads only the header and the table.
      {__LINE__, place_at::side_file, packing::stored_unaligned, change::altered, content::marker, declined},
      {__LINE__, place_at::side_file, packing::built, change::altered, content::marker, declined},
      {__LINE__, place_at::appended, packing::built, change::altered, content::marker, declined},
      {__LINE__, place_at::side_file, packing::built, change::truncated_after_install, content::marker,
       found_in_memory},
      {__LINE__, place_at::start_directory, packing::loose, change::truncated_after_install, content::marker,
       found_in_memory},
      {__LINE__, place_at::side_file, packing::built, change::none, content::trimmed,
       "installed: yes\nmarker: missing\n"},
      {__LINE__, place_at::side_file, packing::deflated, change::none, content::trimmed,
       "installed: yes\nmarker: missing\n"},
      // Declined: ICU goes on with the data of the system's library.
      {__LINE__, place_at::side_file, packing::deflated, change::none, content::bytes_23, declined},
      {__LINE__, place_at::start_directory, packing::loose, change::none, content::not_a_package, declined},
      // A truncated package keeps a table of contents that points past its end.
      {__LINE__, place_at::start_directory, packing::loose, change::none, content::first_32_kib, declined},
      {__LINE__, place_at::start_directory, packing::loose, change::none, content::first_4_kib, declined},
      {__LINE__, place_at::side_file, packing::built, change::none, content::first_32_kib, declined},
      {__LINE__, place_at::nowhere, packing::loose, change::none, content::marker, declined},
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
    std::string archive;
    switch (r.how) {
      case packing::deflated: archive = place.zip(files); break;
      case packing::stored_unaligned: archive = place.zip(files, "-0"); break;
      case packing::built: archive = packed_by_the_build(place, package); break;
      case packing::loose: break;
    }
    if (r.what_happens == change::altered) archive[archive.find("tarvix marker text")] = 'T';
    std::filesystem::path file;
    switch (r.where) {
      case place_at::side_file:
        file = place.side_file();
        ResourceTest::write(file, archive);
        break;
      case place_at::appended: append_as_the_build(place, archive); break;
      case place_at::start_directory:
        file = place.root() / "start" / Resources::unicode_data_name();
        place.add("start", files);
        break;
      case place_at::nowhere: break;
    }
    std::string environment;
    if (r.what_happens == change::truncated_after_install) {
      environment = "TARVIX_TRUNCATE_AFTER_INSTALL='" + file.string() + "'";
    }
    // ICU formats numbers in every case, with the package or without it.
    EXPECT_EQ(place.run("", environment), r.expected + "number: 1.234,5\n");
  }
}

}  // namespace
