// SPDX-License-Identifier: Apache-2.0
// The resource table: which elements are entries, what their values are,
// partial tables, the shipped layout written by the generator, and the
// process-wide table loaded once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "resources/ResourceStore.h"
#include "resources/ResourceTable.h"
#include "tests/resources/XmlTestSupport.h"

namespace {

using namespace std::string_literals;

// Copies the result of find into an optional so that a missing entry (nullopt) stays distinct from
// an entry with an empty value (u""), and so that rows compare text rather than pointers.
std::optional<std::u16string> lookup(const Resources::ResourceTable& table, const char* key) {
  const char16_t* value = table.find(key);
  if (!value) return std::nullopt;
  return std::u16string(value);
}

// One document, one key looked up in it, and the expected answer. A value of nullopt expects find
// to return null; the line number identifies the row when it fails.
struct lookup_case {
  int line;
  std::string document;
  const char* key;
  std::optional<std::u16string> value;
};

// The value is the text before the first child element, with white space trimmed and collapsed: "
// a  b " gives "a b", and "x<i/>y" gives "x". Names match by exact case, the root may have any
// name, and of two entries with the same name the first wins.
TEST(ResourceTable, FindsTheFirstStringChildOfTheRootByName) {
  const lookup_case cases[] = {
      {__LINE__, "<resource><string name=\"k\"/></resource>", "k", u""},
      {__LINE__, "<resource><string name=\"k\"> a  b </string></resource>", "k", u"a b"},
      {__LINE__, "<resource><string name=\"k\">x<i/>y</string></resource>", "k", u"x"},
      {__LINE__, "<resource><string name=\"certificate_1_name\">v</string></resource>", "Certificate_1_name",
       std::nullopt},
      {__LINE__, "<resource><String name=\"k\">v</String></resource>", "k", std::nullopt},
      {__LINE__, "<resource><string name=\"k\">1</string><string name=\"k\">2</string></resource>", "k", u"1"},
      {__LINE__, "<resource><string id=\"k\">1</string><string name=\"k\" id=\"j\">2</string></resource>", "k",
       u"2"},
      {__LINE__, "<other><string name=\"k\">v</string></other>", "k", u"v"},
      {__LINE__, "<resource><group><string name=\"k\">v</string></group></resource>", "k", std::nullopt},
      {__LINE__, "<resource><vantrel:file name=\"k\" href=\"h\"/></resource>", "k", std::nullopt},
      // The key is widened byte for byte, not decoded.
      {__LINE__, "<resource><string name=\"&#xE9;\">v</string></resource>", "\xE9", u"v"},
      // A table that breaks off still serves what came before.
      {__LINE__, "<resource><string name=\"k\">v</string><string name=\"j\">w", "k", u"v"},
      {__LINE__, "<resource><string name=\"k\">v</string><string name=\"j\">w", "j", u"w"},
      {__LINE__, "<resource><string name=\"k\">v</string><string name=\"j", "j", std::nullopt},
      {__LINE__, "<resource><string name=\"k\">v</string><bad & ", "k", u"v"},
      {__LINE__, "no table", "k", std::nullopt},
      {__LINE__, "<resource/>", nullptr, std::nullopt},
  };
  for (const lookup_case& row : cases) {
    SCOPED_TRACE(testing::Message() << "line " << row.line);
    // Declared before the table that is given its address, so it is destroyed after it.
    XmlTest::stream stream(row.document);
    const Resources::ResourceTable table(&stream);
    EXPECT_EQ(lookup(table, row.key), row.value);
  }
}

// A null stream is accepted, and a lookup then gives null, not an empty string.
TEST(ResourceTable, WithoutAStreamAnswersNull) {
  const Resources::ResourceTable table(nullptr);
  EXPECT_EQ(table.find("certificate_1_name"), nullptr);
}

TEST(ResourceTable, ReadsTheTableTheGeneratorWrites) {
  const char* source = std::getenv("TARVIX_SOURCE_DIR");
  // Must stop here on null, because the command below builds a std::string from this pointer.
  ASSERT_NE(source, nullptr);
  // The working directory is the build tree's own, so no other run shares it.
  const std::filesystem::path output = std::filesystem::current_path() / "resource_table_test.xml";
  // The quotes keep paths with spaces in one piece. The three trailing arguments become
  // certificate_1_name to certificate_3_name, in that order.
  const std::string command = "'" TARVIX_PYTHON "' '" + std::string(source) + "/tools/make_resource_table.py' '" +
                              output.string() + "' 1a2b3c4d.0 5e6f7a8b.0 0f1e2d3c.0";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream file(output, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The content is already in memory, so a failing check below leaves no file behind.
  std::filesystem::remove(output);

  XmlTest::stream stream(text);
  Resources::xml_document document;
  unsigned line = 0, column = 0;
  // Parsed on its own because a table also serves entries from a document that breaks off; the
  // lookups alone would not show that the output is complete.
  EXPECT_TRUE(Resources::parse(document, stream, line, column));

  // The parse has read from the first stream, so the table gets a fresh one over the same text.
  XmlTest::stream again(text);
  const Resources::ResourceTable table(&again);
  EXPECT_EQ(lookup(table, "VANTREL_INTERNAL"), u"");
  EXPECT_EQ(lookup(table, "certificate_1_name"), u"1a2b3c4d.0");
  EXPECT_EQ(lookup(table, "certificate_2_name"), u"5e6f7a8b.0");
  EXPECT_EQ(lookup(table, "certificate_3_name"), u"0f1e2d3c.0");
}

// Counts each call of the opener below, whatever name it is asked for.
int table_opens = 0;

Fs::i_file* open_test_table(const char* name) {
  ++table_opens;
  if (std::string(name) != "resource.xml") return nullptr;
  return new XmlTest::stream("<resource><string name=\"certificate_1_name\">1a2b3c4d.0</string></resource>");
}

// Needs to make the process's first call of resource_string: with the table already loaded, the
// replaced opener would not be called and the count would stay 0.
TEST(ResourceTable, TheProcessTableIsLoadedOnceThroughTheResourceOpener) {
  const Resources::ResourceOpener saved = Resources::resource_opener;
  Resources::resource_opener = open_test_table;
  const char16_t* first = Resources::resource_string("certificate_1_name");
  const char16_t* missing = Resources::resource_string("certificate_2_name");
  const char16_t* second = Resources::resource_string("certificate_1_name");
  // Restored before the checks, since a failing ASSERT returns at once and would leave the test
  // opener in place.
  Resources::resource_opener = saved;

  // Three lookups, one of them a miss, share one load; a missing key does not open the table
  // again.
  EXPECT_EQ(table_opens, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"1a2b3c4d.0");
  EXPECT_EQ(missing, nullptr);
  // Compares addresses, not text: repeated lookups return the same stored string.
  EXPECT_EQ(second, first);
}

}  // namespace
