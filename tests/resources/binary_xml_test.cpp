// SPDX-License-Identifier: Apache-2.0
// Binary XML: both versions through binary_reader, the name dictionary, the
// lenient string decoding, and malformed or hostile binary documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fs/file_object.h"
#include "resources/XmlDocument.h"
#include "tests/resources/XmlTestSupport.h"

namespace {

using namespace std::string_literals;
using XmlTest::parse_bytes;

const std::string kVersion1 = "BXML\x01\x00"s;
const std::string kVersion2 = "BXML\x02\x7F"s;

std::string number(std::uint64_t value) {
  std::string out;
  do {
    unsigned char byte = value & 0x7F;
    value >>= 7;
    if (value) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value);
  return out;
}

// A length-prefixed string.
std::string counted(std::string_view bytes) { return number(bytes.size()) + std::string(bytes); }
// A dictionary index with its name, as on first use.
std::string define(std::uint64_t index, std::string_view name) { return number(index) + counted(name); }
// A version-2 text or value: the length doubled, bit 0 marking a narrow text.
std::string v2_string(std::string_view bytes, bool narrow = false) {
  return number(bytes.size() * 2 + (narrow ? 1 : 0)) + std::string(bytes);
}
const std::string kEnd = number(0);

// Elements without attributes nested depth deep; the outermost one defines
// the name, the inner ones refer to it.
std::string v1_nested(std::size_t depth) {
  std::string document = kVersion1;
  for (std::size_t i = 0; i < depth; ++i) {
    document += (i == 0 ? define(0, "a") : number(0)) + "\x00"s + number(i + 1 < depth ? 2 : 1) + counted("");
  }
  for (std::size_t i = 1; i < depth; ++i) document += counted("");
  return document;
}

std::string v2_nested(std::size_t depth) {
  std::string document = kVersion2;
  for (std::size_t i = 0; i < depth; ++i) document += (i == 0 ? define(1, "a") : number(1)) + kEnd + v2_string("");
  document += kEnd;
  for (std::size_t i = 1; i < depth; ++i) document += v2_string("") + kEnd;
  return document;
}

struct good_case {
  int line;
  std::string input;
  std::string tree;
};

TEST(BinaryXml, BuildsTheTree) {
  const good_case cases[] = {
      {__LINE__, kVersion1 + define(0, "a") + "\x00"s + number(1) + counted(""), R"(a [""])"},
      {__LINE__,
       kVersion1 + define(0, "r") + "\x02"s + define(1, "k") + counted("v") + define(2, "j") + counted("w") +
           number(3) + counted("t0") +
           (define(3, "x") + "\x00"s + number(1) + counted("in")) + counted("t1") +
           (number(3) + "\x00"s + number(1) + counted("")) + counted("t2"),
       R"(r @j="w" @k="v" ["t0" x ["in"] "t1" x [""] "t2"])"},
      // The first value of an attribute name stays.
      {__LINE__, kVersion1 + define(0, "a") + "\x02"s + define(1, "k") + counted("1") + number(1) + counted("2") +
                     number(1) + counted(""),
       R"(a @k="1" [""])"},
      // Lenient decoding: '?' for what does not decode, a stop at NUL.
      {__LINE__, kVersion1 + define(0, "a") + "\x01"s + define(1, "k") + counted("ab\0cd"s) + number(1) +
                     counted("a\xFF" "b\xC3\xA9\xC0\xAF\xED\xA0\x80"),
       R"(a @k="ab" ["a?b\u{00E9}?????"])"},
      {__LINE__, kVersion2 + define(1, "a") + kEnd + v2_string("") + kEnd, R"(a [""])"},
      // A narrow text leaves its segment empty; bit 0 of a value's length is not used.
      {__LINE__, kVersion2 + define(1, "a") + define(2, "k") + number(3) + "v" + kEnd + v2_string("n", true) +
                     kEnd,
       R"(a @k="v" [""])"},
      // An index of any size is an ordinary dictionary key.
      {__LINE__, kVersion2 + define(std::uint64_t{1} << 62, "a") + kEnd + v2_string("t") + kEnd, R"(a ["t"])"},
      {__LINE__, v1_nested(Resources::kMaxXmlDepth), ""},
      {__LINE__, v2_nested(Resources::kMaxXmlDepth), ""},
  };
  for (const good_case& row : cases) {
    SCOPED_TRACE(testing::Message() << "line " << row.line);
    const XmlTest::parsed result = parse_bytes(row.input);
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(result.stream_error.failed());
    if (!row.tree.empty()) {
      EXPECT_EQ(result.tree, row.tree);
    }
  }
}

TEST(BinaryXml, Version2BuildsTheSameTreeAsText) {
  const std::string text = "<r k=\"v\">a<x/>b<y z=\"1\">in</y>c</r>";
  const std::string binary = kVersion2 + define(1, "r") + define(2, "k") + v2_string("v") + kEnd +
                             v2_string("a") +
                             (define(3, "x") + kEnd + v2_string("") + kEnd) + v2_string("b") +
                             (define(4, "y") + define(5, "z") + v2_string("1") + kEnd + v2_string("in") + kEnd) +
                             v2_string("c") + kEnd;
  const XmlTest::parsed from_text = parse_bytes(text);
  const XmlTest::parsed from_binary = parse_bytes(binary);
  ASSERT_TRUE(from_text.ok);
  ASSERT_TRUE(from_binary.ok);
  EXPECT_EQ(from_binary.tree, from_text.tree);
  EXPECT_EQ(from_binary.tree, R"(r @k="v" ["a" x [""] "b" y @z="1" ["in"] "c"])");
}

struct bad_case {
  int line;
  std::string input;
  std::uint32_t stream_error;  // 0: the stream itself holds no error
};

TEST(BinaryXml, RejectsMalformedDocuments) {
  const bad_case cases[] = {
      {__LINE__, "BXML", Fs::kEndOfFile},
      {__LINE__, "BXML\x01"s, Fs::kEndOfFile},
      {__LINE__, "BXML\x03\x00"s + define(0, "a") + "\x00"s + number(1) + counted(""), 0},
      {__LINE__, "BXML\x00\x00"s, 0},
      // An integer of more than ten bytes, and one that does not fit 64 bits.
      {__LINE__, kVersion2 + std::string(10, '\x80') + "\x01"s, Fs::kCorrupted},
      {__LINE__, kVersion2 + std::string(9, '\xFF') + "\x02"s, Fs::kCorrupted},
      // Lengths larger than the rest of the document.
      {__LINE__, kVersion2 + number(1) + number(std::uint64_t{1} << 62) + "a", Fs::kCorrupted},
      {__LINE__, kVersion2 + number(1) + number(1000000) + "abc", Fs::kEndOfFile},
      {__LINE__, kVersion1 + define(0, "a") + "\x00"s + number(1) + number(~std::uint64_t{0}), Fs::kCorrupted},
      // A name index whose definition never comes.
      {__LINE__, kVersion2 + number(7), Fs::kEndOfFile},
      {__LINE__, kVersion1 + define(0, "a") + "\x01"s + number(5), Fs::kEndOfFile},
      // Version 1: a text count of 0, and documents that break off.
      {__LINE__, kVersion1 + define(0, "a") + "\x00"s + number(0), Fs::kCorrupted},
      {__LINE__, kVersion1 + define(0, "a") + "\x00"s, Fs::kEndOfFile},
      {__LINE__, kVersion1 + define(0, "a") + "\x00"s + number(3) + counted(""), Fs::kEndOfFile},
      {__LINE__, kVersion1 + define(0, "a") + "\x03"s + define(1, "k") + counted("v"), Fs::kEndOfFile},
      // Version 2: missing ends of lists.
      {__LINE__, kVersion2 + define(1, "a") + kEnd + v2_string(""), Fs::kEndOfFile},
      {__LINE__, kVersion2 + define(1, "a") + define(2, "k") + v2_string("v"), Fs::kEndOfFile},
      {__LINE__, kVersion2 + define(1, "a") + kEnd + v2_string("abc").substr(0, 2), Fs::kEndOfFile},
      // Nesting beyond the bound.
      {__LINE__, v1_nested(Resources::kMaxXmlDepth + 1), Fs::kCorrupted},
      {__LINE__, v2_nested(Resources::kMaxXmlDepth + 1), Fs::kCorrupted},
      {__LINE__, v2_nested(100000), Fs::kCorrupted},
  };
  for (const bad_case& row : cases) {
    SCOPED_TRACE(testing::Message() << "line " << row.line);
    const XmlTest::parsed result = parse_bytes(row.input);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.stream_error.code(), row.stream_error);
  }
}

TEST(BinaryXml, AnotherVersionLeavesNoTree) {
  Resources::xml_document document;
  unsigned line = 0, column = 0;
  XmlTest::stream earlier("<old/>");
  ASSERT_TRUE(Resources::parse(document, earlier, line, column));
  XmlTest::stream other("BXML\x03\x00"s + define(0, "a") + "\x00"s + number(1) + counted(""));
  EXPECT_FALSE(Resources::parse(document, other, line, column));
  EXPECT_EQ(document.root(), nullptr);
}

TEST(BinaryXml, ASizeBeyondTheBoundFails) {
  const std::size_t text_size = Resources::kMaxXmlDocumentBytes;
  const std::string document = kVersion2 + define(1, "a") + kEnd + v2_string(std::string(text_size, 'x')) + kEnd;
  const XmlTest::parsed result = parse_bytes(document);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.stream_error.code(), Fs::kCorrupted);
}

}  // namespace
