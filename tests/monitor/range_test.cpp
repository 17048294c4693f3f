// SPDX-License-Identifier: Apache-2.0
#include "monitor/Range.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Range, ParsesEveryFormAndAlertsOutsideOrInside) {
  const struct {
    int line;
    std::string text;
    std::string normalised;
    std::vector<std::int64_t> alerting;
    std::vector<std::int64_t> quiet;
  } rows[] = {
      {__LINE__, "0", "0", {1, 2, 1000}, {0}},
      {__LINE__, "3", "3", {4, -1}, {0, 3}},
      {__LINE__, "0:3", "3", {4}, {0, 3}},
      {__LINE__, "1:", "1:", {0}, {1, 99}},
      {__LINE__, "0:", "0:", {-1}, {0, 99}},
      {__LINE__, "~:2", "~:2", {3}, {-5, 2}},
      {__LINE__, "~:", "~:", {}, {-5, 0, 99}},
      {__LINE__, "2:4", "2:4", {1, 5}, {2, 3, 4}},
      {__LINE__, "10:10", "10:10", {9, 11}, {10}},
      {__LINE__, "@1:2", "@1:2", {1, 2}, {0, 3}},
      {__LINE__, "@3", "@3", {0, 3}, {4}},
      {__LINE__, "@0:3", "@3", {0, 3}, {4}},
      {__LINE__, "@5:", "@5:", {5, 6}, {4}},
      {__LINE__, "@~:1", "@~:1", {-3, 1}, {2}},
      {__LINE__, "-2:-1", "-2:-1", {0, -3}, {-2, -1}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    const std::optional<Monitor::Range> range = Monitor::parse_range(row.text);
    ASSERT_TRUE(range.has_value());
    EXPECT_EQ(range->text(), row.normalised);
    // What is written reads back as the same range.
    const std::optional<Monitor::Range> again = Monitor::parse_range(range->text());
    ASSERT_TRUE(again.has_value());
    for (const std::int64_t value : row.alerting) {
      EXPECT_TRUE(range->alerts(value)) << value;
      EXPECT_TRUE(again->alerts(value)) << value;
    }
    for (const std::int64_t value : row.quiet) {
      EXPECT_FALSE(range->alerts(value)) << value;
      EXPECT_FALSE(again->alerts(value)) << value;
    }
  }
}

TEST(Range, RefusesWhatIsNoRange) {
  for (const char* text : {"", "@", ":", ":3", "3:1", "-1", "1.5", "1:2.5", "x", "1:x", "~", "@@1", " 1", "1 ",
                           "~:~", "1::2", "99999999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Monitor::parse_range(text).has_value());
  }
}

}  // namespace
