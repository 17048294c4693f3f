// SPDX-License-Identifier: Apache-2.0
// The built tarvix carries its resources: a copy of it runs from an empty
// directory with nothing loose anywhere, stops (status 3) without its
// archive, and takes a loose catalog in its start directory over its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <set>
#include <string>

#include "common/Widen.h"
#include "fs/posix_dir.h"
#include "resources/UnicodeData.h"
#include "resources/ZipFile.h"
#include "tests/resources/Installation.h"

namespace {

namespace fs = std::filesystem;

using Common::narrow;

// Checks what a copy of the built program prints, the status it exits with and what its archive
// holds. The fixture installs a fresh copy for each test, so one test may cut or overwrite its
// copy without affecting the next. Three tests run the copy through the shell; the last one opens
// it with the project's own zip_file and compares the entries with each other and with what
// OpenSSL computes.
class TarvixArchive : public testing::Test {
 protected:
  // Nothing is appended, because the built executable already ends with its archive.
  TarvixArchive() : place_(TARVIX_EXECUTABLE) { place_.install(std::nullopt); }
  ResourceTest::installation place_;
};

TEST_F(TarvixArchive, RunsFromItsOwnArchive) {
  int status = -1;
  const std::string output = place_.run("", "", &status);
  EXPECT_EQ(status, 1);
  // Searching backwards from position 0 can match at the very start only, so this tests for a
  // prefix.
  EXPECT_EQ(output.rfind("Usage: -u=<login> [ -h=<url> -p=<password> ]\n", 0), 0u) << output;
  // Its texts are the catalog's.
  EXPECT_NE(place_.run("-x", "", &status).find("Failed to parse command line."), std::string::npos);
  EXPECT_EQ(status, 2);
}

TEST_F(TarvixArchive, WithoutItsArchiveStopsWithStatus3) {
  const std::string program = ResourceTest::read(place_.executable());
  const std::uintmax_t archive_size = fs::file_size(TARVIX_ARCHIVE);
  // Guards the subtraction below, which is unsigned and would wrap round to a huge length.
  ASSERT_GT(program.size(), archive_size);
  // Keeps the part in front of the archive: of 1000 bytes with an archive of 300, the first 700
  // remain. Writing over the existing file leaves its execute permission in place.
  ResourceTest::write(place_.executable(), program.substr(0, program.size() - archive_size));
  int status = -1;
  // Standard error says why; the executable is the archive looked in.
  const std::string root = place_.root().string();
  // The whole output is compared, so any further line would fail the test too.
  EXPECT_EQ(place_.run("", "", &status),
            "tarvix: the message catalog tarvix.msg is missing or damaged (looked for in " + root + "/start, " + root +
                "/bin and " + root + "/bin/tool)\n");
  EXPECT_EQ(status, 3);
}

TEST_F(TarvixArchive, LooseCatalogInTheStartDirectoryChangesTheTexts) {
  const char* source = std::getenv("TARVIX_SOURCE_DIR");
  ASSERT_TRUE(source);
  std::string messages = ResourceTest::read(std::string(source) + "/messages/messages.tsv");
  const std::string original = "Failed to parse command line.";
  messages.replace(messages.find(original), original.size(), "Die Befehlszeile ist falsch.");
  place_.add("", {{"messages.tsv", messages}});
  const std::string command = std::string(TARVIX_PYTHON) + " '" + source + "/tools/make_catalog.py' '" +
                              (place_.root() / "messages.tsv").string() + "' '" +
                              (place_.root() / "start" / "tarvix.msg").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  int status = -1;
  const std::string output = place_.run("-x", "", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(output.find("Error 0xa: Die Befehlszeile ist falsch."), std::string::npos) << output;
}

TEST_F(TarvixArchive, ArchiveHoldsTheResourcesTheProgramNeeds) {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  // Declared before the archive that is opened on it, so that the file is destroyed after the
  // archive.
  std::unique_ptr<Fs::ri_file> file(start->open_file(Common::widen(place_.executable().string()).c_str(), false));
  ASSERT_TRUE(file);
  Resources::zip_file archive(*file);
  ASSERT_FALSE(archive.failed());
  // An offset other than 0 shows that the program's own bytes stand in front of the archive.
  EXPECT_NE(archive.archive_offset(), 0);

  std::set<std::string> names;
  std::unique_ptr<Fs::i_dir::iterator> entry(archive.iterate());
  // Apart from a null iterator, failed() is what ends this loop, both after the last entry and on
  // an error. The counts below reveal a listing that broke off early.
  for (; entry && !entry->failed(); entry->next()) names.insert(narrow(entry->name()));
  std::set<std::string> certificates;
  // Eight hexadecimal digits, a dot and one digit, such as 1a2b3c4d.0.
  const std::regex hash_name("[0-9a-f]{8}\\.[0-9]");
  for (const std::string& name : names) {
    if (std::regex_match(name, hash_name)) certificates.insert(name);
  }
  EXPECT_EQ(certificates.size(), 3u);
  // The three certificates and the three names checked below make six, so a stray entry in the
  // archive fails the test.
  EXPECT_EQ(names.size(), 6u);
  EXPECT_TRUE(names.count("tarvix.msg"));
  EXPECT_TRUE(names.count(Resources::unicode_data_name()));
  ASSERT_TRUE(names.count("resource.xml"));

  auto text_of = [&](const std::string& name) {
    std::unique_ptr<Fs::si_file> stream(archive.open_file(Common::widen(name).c_str(), false));
    std::string bytes;
    char buffer[4096];
    // The 1 merely lets the loop start; each read then sets done, and 0 ends it. A stream that
    // could not be opened skips the loop and is reported by the check after it.
    for (std::uint32_t done = 1; stream && done > 0;) {
      stream->read(buffer, sizeof buffer, done);
      bytes.append(buffer, done);
    }
    EXPECT_TRUE(stream && !stream->failed()) << name;
    return bytes;
  };
  const std::string table = text_of("resource.xml");
  for (const std::string& certificate : certificates) {
    SCOPED_TRACE(certificate);
    // The leading ">" makes the match cover the whole text of the element, not the tail of a
    // longer one.
    EXPECT_NE(table.find(">" + certificate + "</string>"), std::string::npos);
    const std::string pem = text_of(certificate);
    EXPECT_EQ(pem.rfind("-----BEGIN CERTIFICATE-----", 0), 0u);
    EXPECT_EQ(pem.find("PRIVATE KEY"), std::string::npos);
    // The name is the one OpenSSL looks the certificate up by.
    const fs::path copy = place_.root() / "certificate.pem", hash = place_.root() / "hash.txt";
    ResourceTest::write(copy, pem);
    const std::string command = std::string(TARVIX_OPENSSL) + " x509 -subject_hash -noout -in '" + copy.string() +
                                "' > '" + hash.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // OpenSSL prints the eight digits and a newline. The digit after the dot is left out of the
    // comparison, since it merely tells apart certificates with the same hash.
    EXPECT_EQ(ResourceTest::read(hash), certificate.substr(0, 8) + "\n");
  }
}

}  // namespace
