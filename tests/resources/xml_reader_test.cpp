// SPDX-License-Identifier: Apache-2.0
// Text XML: the lexer's white-space folding, references, CDATA, comments and
// processing instructions, the element parser, and the bounds on hostile
// input.
#include <gtest/gtest.h>

#include <string>

#include "resources/XmlReader.h"
#include "tests/resources/XmlTestSupport.h"

namespace {

using namespace std::string_literals;
using XmlTest::parse_bytes;

// A row of input and the tree expected from it. In the tree notation an element is its name, its
// attributes as @name="value", and then, in brackets, its texts alternating with its children. An
// element with n children therefore has n + 1 texts, empty ones included: "<a><b/>  </a>" gives a
// ["" b [""] ""]. Attributes need not stand in input order: the row that writes xmlns:vantrel
// first expects href first.
struct good_case {
  int line;
  std::string input;
  std::string tree;
};

TEST(XmlReader, BuildsTheTreeWhateverThePiecesTheStreamDelivers) {
  // White space folds to one space and vanishes next to the element's own tags, but survives
  // beside a child: "  one   two  " becomes "one two", while "x <b/> y" keeps "x " and " y". A
  // comment does not break a run, so "x <!-- note --> y" yields a single space. Inside CDATA
  // spaces and tabs stay as written, and "\r\n" becomes one line feed.
  const good_case cases[] = {
      {__LINE__, "<a/>", R"(a [""])"},
      {__LINE__, "\xEF\xBB\xBF<a/>", R"(a [""])"},
      {__LINE__, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a/>", R"(a [""])"},
      {__LINE__, "  \n<a/>", R"(a [""])"},
      {__LINE__, "<a></a >", R"(a [""])"},
      {__LINE__, "<a x='1' y=\"2\"/>", R"(a @x="1" @y="2" [""])"},
      {__LINE__, "<a v = \"1\" w=\n'2'/>", R"(a @v="1" @w="2" [""])"},
      {__LINE__, "<a v=\"\"/>", R"(a @v="" [""])"},
      {__LINE__, "<a v=\"  p \t\r\n q  \"/>", R"(a @v="p q" [""])"},
      {__LINE__, "<a v='say \"hi\"' w=\"it's\"/>", R"(a @v="say "hi"" @w="it's" [""])"},
      {__LINE__, "<a v=\"&quot;&apos;&amp;&lt;&gt;\"/>", R"(a @v=""'&<>" [""])"},
      {__LINE__, "<a v=\"x &amp; y\"/>", R"(a @v="x & y" [""])"},
      {__LINE__, "<a>&lt;b&gt; &#65;&#x42;</a>", R"(a ["<b> AB"])"},
      {__LINE__, "<a>&#x4a;&#x4A;&#00065;&#65533;</a>", R"(a ["JJA\u{FFFD}"])"},
      {__LINE__, "<a>  one   two  </a>", R"(a ["one two"])"},
      {__LINE__, "<a>x <b/> y</a>", R"(a ["x " b [""] " y"])"},
      {__LINE__, "<a><b/>  </a>", R"(a ["" b [""] ""])"},
      {__LINE__, "<a>x <!-- note --> y</a>", R"(a ["x y"])"},
      {__LINE__, "<a>x<?pi data?>y</a>", R"(a ["xy"])"},
      {__LINE__, "<a><![CDATA[x<y]]></a>", R"(a ["x<y"])"},
      {__LINE__, "<a><![CDATA[a]b]]]></a>", R"(a ["a]b]"])"},
      {__LINE__, "<a><![CDATA[ p\tq\r\n ]]></a>", R"(a [" p\u{0009}q\u{000A} "])"},
      {__LINE__, "<a>x <![CDATA[y]]> z</a>", R"(a ["x y z"])"},
      // A CDATA section turns the flag off, so the space after it counts.
      {__LINE__, "<a><![CDATA[]]> x</a>", R"(a [" x"])"},
      // A closing quote suppresses the white space that opens the content.
      {__LINE__, "<a v=\"x\"> y</a>", R"(a @v="x" ["y"])"},
      {__LINE__, "<a>\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD</a>", R"(a ["\u{00E9}\u{20AC}\u{FFFD}"])"},
      {__LINE__, "<vantrel:file xmlns:vantrel=\"urn:x\" href=\"h\"/>",
       R"(vantrel:file @href="h" @xmlns:vantrel="urn:x" [""])"},
      {__LINE__, "<_a.b-c:9><B/></_a.b-c:9>", R"(_a.b-c:9 ["" B [""] ""])"},
      {__LINE__, "<a/><!-- after -->\n \t", R"(a [""])"},
      {__LINE__, "<r>\n  <s>one</s>\n  <t>two</t>\n</r>\n",
       R"(r ["" s ["one"] " " t ["two"] ""])"},
  };
  for (const good_case& row : cases) {
    // Pieces of one byte split every multi-byte character, reference and delimiter across reads,
    // pieces of three split them at other places, and 1024 exceeds the length of each row, so
    // nothing is split. The tree must not depend on it.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1024}}) {
      SCOPED_TRACE(testing::Message() << "line " << row.line << ", pieces of " << piece);
      const XmlTest::parsed result = parse_bytes(row.input, piece);
      EXPECT_TRUE(result.ok);
      EXPECT_EQ(result.tree, row.tree);
    }
  }
}

struct bad_case {
  int line;
  std::string input;
  unsigned error_line;    // 0: position not checked
  // Counted from 1, at the first byte of what is rejected: the '&' of a bad reference, the lead
  // byte of a bad UTF-8 sequence. A tab at column 1 moves on to column 9, so in "\n\t<b>&bogus;"
  // the tag takes columns 9 to 11 and the reference is reported at 2, 12.
  unsigned error_column;
};

TEST(XmlReader, RejectsMalformedInput) {
  const bad_case cases[] = {
      {__LINE__, "", 0, 0},
      {__LINE__, " \n ", 0, 0},
      {__LINE__, "text", 0, 0},
      {__LINE__, "<a x=\"1\" x=\"2\"/>", 0, 0},
      {__LINE__, "<a></b>", 0, 0},
      {__LINE__, "<a/>trailing", 0, 0},
      {__LINE__, "<a/><b/>", 0, 0},
      {__LINE__, "<a>", 0, 0},
      {__LINE__, "<!DOCTYPE a><a/>", 1, 1},
      {__LINE__, "< a/>", 1, 1},
      {__LINE__, "<a></ a>", 1, 4},
      {__LINE__, "<a></a x=\"1\">", 0, 0},
      {__LINE__, "<a v/>", 0, 0},
      {__LINE__, "<a v=1/>", 1, 5},
      {__LINE__, "<a x=\"1/>", 0, 0},
      {__LINE__, "<a v=\"<\"/>", 1, 7},
      {__LINE__, "<a\xC3\xA9/>", 1, 3},
      {__LINE__, "<\xC3\xA9/>", 1, 1},
      // References.
      {__LINE__, "<a>&#xD800;</a>", 1, 4},
      {__LINE__, "<a>&#xDFFF;</a>", 1, 4},
      {__LINE__, "<a>&#65534;</a>", 1, 4},
      {__LINE__, "<a>&#xFFFF;</a>", 1, 4},
      {__LINE__, "<a>&#0;</a>", 1, 4},
      {__LINE__, "<a>&#x110000;</a>", 1, 4},
      {__LINE__, "<a>&#99999999999999999999;</a>", 1, 4},
      {__LINE__, "<a>&#x;</a>", 1, 4},
      {__LINE__, "<a>&#;</a>", 1, 4},
      {__LINE__, "<a>&#X41;</a>", 1, 4},
      {__LINE__, "<a>&#65</a>", 1, 4},
      {__LINE__, "<a>&nbsp;</a>", 1, 4},
      {__LINE__, "<a>&amp</a>", 1, 4},
      {__LINE__, "<a>a & b</a>", 1, 6},
      {__LINE__, "<a v=\"&bogus;\"/>", 1, 7},
      {__LINE__, "<a>\n\t<b>&bogus;</b></a>", 2, 12},
      // Unterminated sections.
      {__LINE__, "<a><![CDATA[x</a>", 0, 0},
      {__LINE__, "<a><!-- x</a>", 0, 0},
      {__LINE__, "<a><?pi x</a>", 0, 0},
      {__LINE__, "<a><![CDAT[x]]></a>", 1, 4},
      // Control bytes and NUL.
      {__LINE__, "<a>\0</a>"s, 1, 4},
      {__LINE__, "<a/>\0"s, 1, 5},
      {__LINE__, "<a>x\x01y</a>", 1, 5},
      {__LINE__, "<a v=\"\x01\"/>", 1, 7},
      {__LINE__, "<a><!--\x01--></a>", 1, 8},
      {__LINE__, "<a><![CDATA[\x01]]></a>", 1, 13},
      // UTF-8: overlong, surrogate, truncated, four-byte, stray, non-characters.
      {__LINE__, "<a>xy\xC0\xAF</a>", 1, 6},
      {__LINE__, "<a>\xC1\xBF</a>", 1, 4},
      {__LINE__, "<a>\xE0\x80\xAF</a>", 1, 4},
      {__LINE__, "<a>\xE0\x9F\xBF</a>", 1, 4},
      {__LINE__, "<a>x\xED\xA0\x80</a>", 1, 5},
      {__LINE__, "<a>\xE2\x82</a>", 1, 4},
      {__LINE__, "<a>\xE2\x82 x</a>", 1, 4},
      {__LINE__, "<a>\xC3</a>", 1, 4},
      {__LINE__, "<a>\xF0\x9F\x98\x80</a>", 1, 4},
      {__LINE__, "<a>\x80</a>", 1, 4},
      {__LINE__, "<a>\xEF\xBF\xBE</a>", 1, 4},
      {__LINE__, "<a>\xEF\xBF\xBF</a>", 1, 4},
      {__LINE__, "<a v=\"\xED\xBF\xBF\"/>", 1, 7},
  };
  for (const bad_case& row : cases) {
    SCOPED_TRACE(testing::Message() << "line " << row.line);
    const XmlTest::parsed result = parse_bytes(row.input);
    EXPECT_FALSE(result.ok);
    // A zero line leaves the column unchecked too; such rows only require that parsing fails.
    if (row.error_line != 0) {
      EXPECT_EQ(result.line, row.error_line);
      EXPECT_EQ(result.column, row.error_column);
    }
  }
}

// The input stops inside a tag with <t> and <r> still open. The text "two" is nevertheless in the
// tree, and both open elements appear as if they had been closed there.
TEST(XmlReader, KeepsTheTreeReadBeforeAnError) {
  const XmlTest::parsed result = parse_bytes("<r><s name=\"k\">one</s><t>two<");
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.tree, R"(r ["" s @name="k" ["one"] "" t ["two"] ""])");
}

// The second input fails before any element begins, so a null root shows that parse drops the old
// tree even when it has nothing to put in its place.
TEST(XmlReader, ReplacesAnEarlierTree) {
  Resources::xml_document document;
  unsigned line = 0, column = 0;
  XmlTest::stream first("<old/>");
  ASSERT_TRUE(Resources::parse(document, first, line, column));
  XmlTest::stream second("not xml");
  EXPECT_FALSE(Resources::parse(document, second, line, column));
  EXPECT_EQ(document.root(), nullptr);
}

TEST(XmlReader, ReportsWhereReadingStopped) {
  const XmlTest::parsed result = parse_bytes("<a>\n</a>\n\t");
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(result.line, 3u);
  EXPECT_EQ(result.column, 9u);
}

// The root element is already complete when the stream fails, so a reader that took the failed
// read for the end of input would wrongly report success.
TEST(XmlReader, FailsWhenTheStreamFails) {
  const std::string text = "<a/>";
  XmlTest::stream input(text + "   ", 1024, text.size());
  Resources::xml_document document;
  unsigned line = 0, column = 0;
  EXPECT_FALSE(Resources::parse(document, input, line, column));
  EXPECT_EQ(input.error().code(), Fs::kReadError);
}

// For example, nested(2) is "<a><a></a></a>". A depth of 0 gives an empty text, which is itself
// malformed.
std::string nested(std::size_t depth) {
  std::string text;
  for (std::size_t i = 0; i < depth; ++i) text += "<a>";
  for (std::size_t i = 0; i < depth; ++i) text += "</a>";
  return text;
}

// The limit is inclusive. The last depth lies far beyond it, where a parser recursing without a
// bound could exhaust the stack.
TEST(XmlReader, BoundsTheNesting) {
  EXPECT_TRUE(parse_bytes(nested(Resources::kMaxXmlDepth)).ok);
  EXPECT_FALSE(parse_bytes(nested(Resources::kMaxXmlDepth + 1)).ok);
  EXPECT_FALSE(parse_bytes(nested(100000)).ok);
}

TEST(XmlReader, BoundsTheDocumentSize) {
  // Returns a document of exactly `total` bytes: the frame takes 14, so a total of 20 gets 6
  // filler characters. A total below 14 would wrap the unsigned subtraction. As the filler is a
  // comment, the bound is shown to count input bytes, not text kept in the tree.
  const auto with_comment = [](std::size_t total) {
    const std::string frame = "<a><!----></a>";
    return "<a><!--" + std::string(total - frame.size(), 'x') + "--></a>";
  };
  EXPECT_TRUE(parse_bytes(with_comment(Resources::kMaxXmlDocumentBytes)).ok);
  EXPECT_FALSE(parse_bytes(with_comment(Resources::kMaxXmlDocumentBytes + 1)).ok);
}

TEST(XmlReader, ReadsManyAttributesAndLongTextsQuickly) {
  // Sizes that take minutes when an attribute or a refill costs time in
  // proportion to what came before.
  constexpr int kAttributes = 50000;
  std::string text = "<a";
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a literal
  // put in front of a temporary string.
  for (int i = 0; i < kAttributes; ++i) {
    // The index makes each name unique, which matters because a repeated attribute is an error.
    text.append(" n").append(std::to_string(i)).append("=\"").append(std::to_string(i)).append("\"");
  }
  // The ">" and "</a>" still to come take 5 of the 8 bytes held back, so the document ends 3 bytes
  // below the size limit. The attributes must leave that room, or the unsigned subtraction wraps.
  const std::size_t filler = Resources::kMaxXmlDocumentBytes - text.size() - 8;
  text.append(">").append(filler, 'x').append("</a>");
  Resources::xml_document document;
  unsigned line = 0, column = 0;
  XmlTest::stream input(text);
  // Must stop the test on failure, since the checks below dereference the root.
  ASSERT_TRUE(Resources::parse(document, input, line, column));
  EXPECT_EQ(document.root()->attributes().size(), std::size_t{kAttributes});
  EXPECT_EQ(*document.root()->attribute("n49999"), u"49999");
  // Everything after the first '>' except the 4 bytes of "</a>" is filler; the fifth byte
  // subtracted is the '>' itself. The filler is ASCII, so bytes and UTF-16 units agree.
  EXPECT_EQ(document.root()->first_text().size(), text.size() - text.find('>') - 5);
}

}  // namespace
