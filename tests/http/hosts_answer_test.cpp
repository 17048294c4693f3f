// SPDX-License-Identifier: Apache-2.0
// Reading the hosts answer, shapes the service may send included.

#include "http/HostsAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/http/HttpTestSupport.h"

namespace {

std::string many_comments(std::size_t size) {
  std::string comments;
  while (comments.size() < size) comments += "/* c */ // line\n";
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
      {__LINE__, "null", {}},
      {__LINE__, "7", {}},
      {__LINE__, "\"text\"", {}},
      {__LINE__, "true", {}},
      {__LINE__, R"([{"host": "h", "name": "n", "port": 22, "other": [1]}])", {{"h", "n", 22}}},
      {__LINE__, R"([{"host": "b"}, {"host": "a"}])", {{"b", "", 0}, {"a", "", 0}}},
      {__LINE__, R"([{"host": null, "name": null, "port": null}])", {{"", "", 0}}},
      {__LINE__, R"([{"port": 443.0}, {"port": 80.9}, {"port": 4294967295}])",
       {{"", "", 443}, {"", "", 80}, {"", "", 4294967295u}}},
      {__LINE__, R"([{"host": true, "name": false, "port": true}])", {{"true", "false", 1}}},
      {__LINE__, R"([null])", {{"", "", 0}}},
      {__LINE__, "// comment\n[{\"host\": \"c\" /* inline */}]", {{"c", "", 0}}},
      {__LINE__, many_comments(300000) + "[{\"host\": \"c\"}]" + many_comments(1000), {{"c", "", 0}}},
      {__LINE__, "[{\"host\": \"caf\xc3\xa9\"}]", {{"caf\xc3\xa9", "", 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    std::vector<Quil::Host> hosts(1, Quil::Host{"wrong", "wrong", 9});
    const Common::Error error = raised_error([&] { hosts = Quil::ReadHostsAnswer(row.body); });
    EXPECT_FALSE(error.failed()) << Common::console_text(error);
    EXPECT_EQ(hosts, row.hosts);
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
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const Common::Error error = raised_error([&] { Quil::ReadHostsAnswer(row.body); });
    EXPECT_EQ(error.code(), Quil::kJsonParseError);
    const std::string text = narrow(error.text());
    EXPECT_EQ(text.substr(0, row.text.size()), row.text) << text;
  }
}

}  // namespace
