// SPDX-License-Identifier: Apache-2.0
// Reading the hosts answer, shapes the service may send included.

#include "http/HostsAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/HttpTestSupport.h"

namespace {

// Feeds literal answer bodies to Quil::ReadHostsAnswer and checks either the hosts it returns or
// the error it raises. The cases sit in tables whose rows carry their own __LINE__, which
// SCOPED_TRACE prints so that a failure names its row. Calls that may fail go through
// raised_error, which hands back a Common::Error that has not failed when nothing was raised. Two
// small builders make the bodies that are too big to spell out, for the cases at and just past the
// size limits.
std::string many_comments(std::size_t size) {
  std::string comments;
  while (comments.size() < size) comments += "/* c */ // line\n";
  // The text grows by whole 16-byte lines and so may pass size: 1000 gives 63 lines, 1008 bytes.
  // Ending on a line break matters, since an open // comment would swallow the JSON put after it.
  return comments;
}

using HttpTest::narrow;
using HttpTest::raised_error;

TEST(ReadHostsAnswer, ReadsMembersWithTheReadersConversions) {
  const struct {
    int line;
    std::string body;
    std::vector<Quil::Host> hosts;
  } rows[] = {
      {__LINE__, "[]", {}},
      {__LINE__, "[ \t\r\n]", {}},
      {__LINE__, "null", {}},
      {__LINE__, "7", {}},
      {__LINE__, "\"text\"", {}},
      {__LINE__, "true", {}},
      {__LINE__, R"([{"host": "h", "name": "n", "port": 22, "other": [1]}])", {{"h", "n", 22, "22"}}},
      {__LINE__, R"([{"host": "b"}, {"host": "a"}])", {{"b", "", 0, ""}, {"a", "", 0, ""}}},
      {__LINE__, R"([{"host": null, "name": null, "port": null}])", {{"", "", 0, ""}}},
      {__LINE__, R"([{"port": 443.0}, {"port": 80.9}, {"port": 4294967295}])",
       {{"", "", 443, "443.0"}, {"", "", 80, "80.9"}, {"", "", 4294967295u, "4294967295"}}},
      {__LINE__, R"([{"host": true, "name": false, "port": true}])", {{"true", "false", 1, ""}}},
      {__LINE__, R"([null])", {{"", "", 0, ""}}},
      {__LINE__, "// comment\n[{\"host\": \"c\" /* inline */}]", {{"c", "", 0, ""}}},
      {__LINE__, "[{\"host\": \"a]\\\"}\"} /* ], */ , // ,]\r\n {\"host\": \"b,[\"}, null] trailing",
       {{"a]\"}", "", 0, ""}, {"b,[", "", 0, ""}, {"", "", 0, ""}}},
      {__LINE__, many_comments(300000) + "[{\"host\": \"c\"}]" + many_comments(1000), {{"c", "", 0, ""}}},
      {__LINE__, "[{\"host\": \"caf\xc3\xa9\"}]", {{"caf\xc3\xa9", "", 0, ""}}},
      // After a member's value and a comment the reader takes any token as
      // the separator, a bracket too, and where that member's name is empty
      // a '}' then ends the object; a bracket after the colon is a value.
      {__LINE__, R"([{"host": "a", "": 0 /**/ {}, {"host": "b"}])", {{"a", "", 0, ""}, {"b", "", 0, ""}}},
      {__LINE__, R"([{"host": "a", "": 0 /**/ [}, {"host": "b"}])", {{"a", "", 0, ""}, {"b", "", 0, ""}}},
      {__LINE__, R"([{"host": "a", "": 0 /**/ ]}, {"host": "b"}])", {{"a", "", 0, ""}, {"b", "", 0, ""}}},
      {__LINE__, R"([{"other": {"": [1] /**/ {}, "host": "a"}, {}])", {{"a", "", 0, ""}, {"", "", 0, ""}}},
      {__LINE__, "[{\"port\": 1, \"\": 2 // ,\n [}, {\"other\": /**/ {\"x\": [{}]}, \"host\": \"b\"}]", {{"", "", 1, "1"}, {"b", "", 0, ""}}},
      {__LINE__, R"([{"": "a" /**/ "x" "name": "n"}, {}])", {{"", "n", 0, ""}, {"", "", 0, ""}}},
      {__LINE__, std::string("[{\"\":4/**/ {}]\0D,t\":4/", 20), {{"", "", 0, ""}}},
      // A '/' that starts no comment is such a token with the character after it.
      {__LINE__, R"([{"": 1 /**/ /"}, {"host": "b"}])", {{"", "", 0, ""}, {"b", "", 0, ""}}},
      {__LINE__, "[{\"\": 7 //\n/\"\" x\": 5}]", {{"", "", 0, ""}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::vector<Quil::Host> hosts(1, Quil::Host{"wrong", "wrong", 9, "9"});
    const Common::Error error = raised_error([&] { hosts = Quil::ReadHostsAnswer(row.body); });
    EXPECT_FALSE(error.failed()) << Common::console_text(error);
    EXPECT_EQ(hosts, row.hosts);
  }
}

TEST(ReadHostsAnswer, AnyNumberIsAPortWhenAsked) {
  const struct {
    int line;
    std::string port;  // as written
    std::uint32_t number;
  } rows[] = {
      {__LINE__, "-1", 0},
      {__LINE__, "4294967296", 0},
      {__LINE__, "-0.5e3", 0},
      {__LINE__, "4294967295", 4294967295u},
      {__LINE__, "65536.9", 65536},
      {__LINE__, "70000", 70000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::string body = "[{\"host\": \"h\", \"port\": " + row.port + " }]";
    EXPECT_EQ(Quil::ReadHostsAnswer(body, Quil::PortNumbers::kAny),
              (std::vector<Quil::Host>{{"h", "", row.number, row.port}}));
  }
  for (const char* port : {R"("443")", "{}", "[1]"}) {
    SCOPED_TRACE(port);
    const Common::Error error = raised_error(
        [&] { Quil::ReadHostsAnswer(std::string("[{\"port\": ") + port + "}]", Quil::PortNumbers::kAny); });
    EXPECT_EQ(narrow(error.text()), "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295");
  }
}

TEST(ReadHostsAnswer, AnswerThatIsNotAHostsListIsAParseError) {
  const struct {
    int line;
    std::string body;
    std::string text;
  } rows[] = {
      {__LINE__, "", "Failed to parse json: * Line 1, Column 1\n"},
      {__LINE__, "[{\"host\": ", "Failed to parse json: * Line 1, Column 11\n"},
      {__LINE__, "not json", "Failed to parse json: * Line 1, Column 1\n"},
      // The reader reports nesting beyond its limit by exception.
      {__LINE__, std::string(2000, '['), "Failed to parse json: Exceeded stackLimit in readValue()."},
      {__LINE__, R"({"host": "a", "port": 1})",
       "Failed to parse json: the answer is an object, not an array of hosts"},
      {__LINE__, R"([{"host": "a"}, 5])", "Failed to parse json: hosts[1] is not an object"},
      {__LINE__, R"([["a"]])", "Failed to parse json: hosts[0] is not an object"},
      {__LINE__, R"([{"host": 5}])", "Failed to parse json: hosts[0].host is not a string"},
      {__LINE__, R"([{"host": ["a"]}])", "Failed to parse json: hosts[0].host is not a string"},
      {__LINE__, R"([{"name": {}}])", "Failed to parse json: hosts[0].name is not a string"},
      {__LINE__, R"([{"port": -1}])",
       "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295"},
      {__LINE__, R"([{"port": 4294967296}])",
       "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295"},
      {__LINE__, R"([{"port": "443"}])",
       "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295"},
      {__LINE__, R"([{"port": {}}])",
       "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295"},
      {__LINE__, R"([{"port": [1]}])",
       "Failed to parse json: hosts[0].port is not a number from 0 to 4294967295"},
      // The reader's messages name places in the whole answer, wherever the
      // fault lies.
      {__LINE__, "[{\"host\": \"a\"},\r\n {\"host\" 1}]",
       "Failed to parse json: * Line 2, Column 10\n  Missing ':' after object member name\n"},
      {__LINE__, "[{}, {}, \"a\\u12\"]",
       "Failed to parse json: * Line 1, Column 10\n  Bad unicode escape sequence in string: four digits expected.\n"
       "See Line 1, Column 14 for detail.\n"},
      {__LINE__, "[{} {}]", "Failed to parse json: * Line 1, Column 5\n  Missing ',' or ']' in array declaration\n"},
      {__LINE__, "[{\"\": 7 //\n/\"\", \"host\": \"a\"}]",
       "Failed to parse json: * Line 2, Column 7\n  Missing ':' after object member name\n"},
      {__LINE__, "[{}, null x]",
       "Failed to parse json: * Line 1, Column 11\n  Missing ',' or ']' in array declaration\n"},
      {__LINE__, "[{},\n{}", "Failed to parse json: * Line 2, Column 3\n  Missing ',' or ']' in array declaration\n"},
      {__LINE__, "[{},]",
       "Failed to parse json: * Line 1, Column 5\n  Syntax error: value, object or array expected.\n"},
      {__LINE__, "[,{}]",
       "Failed to parse json: * Line 1, Column 2\n  Syntax error: value, object or array expected.\n"},
      {__LINE__, "[//\n]", "Failed to parse json: * Line 2, Column 1\n  Syntax error: value, object or array expected.\n"},
      {__LINE__, "[/**/ ]",
       "Failed to parse json: * Line 1, Column 7\n  Syntax error: value, object or array expected.\n"},
      {__LINE__, "[{}, /* open",
       "Failed to parse json: * Line 1, Column 6\n  Syntax error: value, object or array expected.\n"},
      {__LINE__, "[{}, {]", "Failed to parse json: * Line 1, Column 7\n  Missing '}' or object member name\n"},
      {__LINE__, "[{}}]", "Failed to parse json: * Line 1, Column 4\n  Missing ',' or ']' in array declaration\n"},
      // Brackets and commas inside strings and comments separate nothing.
      {__LINE__, "[{}, \"], ,\"]", "Failed to parse json: hosts[1] is not an object"},
      {__LINE__, "[{} /* ], */, 5 // ]\n]", "Failed to parse json: hosts[1] is not an object"},
      // A fault of the text comes before a fault of the shape.
      {__LINE__, "[5, {} {}]", "Failed to parse json: * Line 1, Column 8\n"},
      {__LINE__, "[" + std::string(1200, '[') + "]", "Failed to parse json: Exceeded stackLimit in readValue()."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Common::Error error = raised_error([&] { Quil::ReadHostsAnswer(row.body); });
    EXPECT_EQ(error.code(), Quil::kJsonParseError);
    const std::string text = narrow(error.text());
    EXPECT_EQ(text.substr(0, row.text.size()), row.text) << text;
  }
}

// Writes an array of count copies of element: repeated("{}", 3) gives "[{},{},{}]", and a count of
// 0 gives "[]".
std::string repeated(const std::string& element, std::size_t count) {
  std::string body = "[";
  // The comma goes before each element but the first, so none trails at the end, which the reader
  // would refuse.
  for (std::size_t i = 0; i < count; ++i) body += (i ? "," : "") + element;
  return body + "]";
}

// However many values an answer of at most 64 MiB holds, reading it stays
// far below its values' size: at most 1000000 hosts, each entry at most
// 1 MiB of text.
TEST(ReadHostsAnswer, AnswersTooLargeToReadAreRefused) {
  // The first three bodies go just past a limit. 1000001 elements are one too many, even with a
  // stray x behind the array. In the third, the value of "other" alone fills 1048576 bytes, so its
  // quotes, key and braces push the entry over. The last row shows that a large object is still
  // refused for its shape.
  const struct {
    int line;
    std::string body;
    std::string text;
  } rows[] = {
      {__LINE__, repeated("{}", 1000001), "Failed to parse json: the answer lists more than 1000000 hosts"},
      {__LINE__, repeated("null", 1000001) + "x", "Failed to parse json: the answer lists more than 1000000 hosts"},
      {__LINE__, R"([{}, {"other": ")" + std::string(1 << 20, 'x') + "\"}]",
       "Failed to parse json: hosts[1] is longer than 1048576 bytes"},
      {__LINE__, "{" + std::string(1 << 20, ' ') + "\"a\": [" + std::string(1 << 20, '0') + "]}",
       "Failed to parse json: the answer is an object, not an array of hosts"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Common::Error error = raised_error([&] { Quil::ReadHostsAnswer(row.body); });
    EXPECT_EQ(error.code(), Quil::kJsonParseError);
    // Compared whole, unlike the parse errors above, because these messages hold no text of the
    // reader's.
    EXPECT_EQ(narrow(error.text()), row.text);
  }
}

TEST(ReadHostsAnswer, ReadsTheLargestAnswer) {
  const std::string entry = R"({"host": "h", "name": "n", "port": 7})";
  std::string body = repeated(entry, 1000000);
  std::vector<Quil::Host> hosts;
  const Common::Error error = raised_error([&] { hosts = Quil::ReadHostsAnswer(body); });
  EXPECT_FALSE(error.failed()) << Common::console_text(error);
  ASSERT_EQ(hosts.size(), 1000000u);
  EXPECT_EQ(hosts.back(), (Quil::Host{"h", "n", 7, "7"}));
  const std::string largest_entry = R"({"host": "h", "other": ")" + std::string((1 << 20) - 26, 'x') + "\"}";
  ASSERT_EQ(largest_entry.size(), 1u << 20);
  EXPECT_EQ(Quil::ReadHostsAnswer("[" + largest_entry + "]"), (std::vector<Quil::Host>{{"h", "", 0, ""}}));
}

}  // namespace
