// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Error.h"
#include "common/TokenEnumerator.h"

namespace {

// Expects call to raise the no-data error and returns its site tag.
template <class Call>
std::uint64_t expect_no_data(Call call) {
  try {
    call();
    // Reached only if the call returned normally. The test then fails here and the function
    // returns 0 as the tag.
    ADD_FAILURE() << "no error raised";
  } catch (const Common::Error& error) {
    EXPECT_EQ(error.code(), 0xBu);
    EXPECT_EQ(error.text(), u"Failed to get data. No data is available.");
    return error.site_tag();
  }
  return 0;
}

TEST(TokenEnumeratorTest, EmptyRangeHasNoTokenAndRaisesNoData) {
  // An empty range still needs a valid pointer, so the array has one element that is never read:
  // both ends point to its start.
  const char16_t* const none[1] = {u"unused"};
  const auto tokens = Common::make_token_enumerator(none, none);
  EXPECT_FALSE(tokens->has_current());
  const std::uint64_t current_site = expect_no_data([&] { tokens->current(); });
  const std::uint64_t advance_site = expect_no_data([&] { tokens->advance(); });
  // Different tags let a report tell whether reading or advancing ran past the end.
  EXPECT_NE(current_site, advance_site);
  EXPECT_FALSE(tokens->has_current());
}

TEST(TokenEnumeratorTest, WalksCopiesOfTheArgumentsInOrder) {
  std::vector<std::u16string> storage = {u"-u=alice", u"", u"plain"};
  std::vector<const char16_t*> pointers;
  // Taken once storage is complete, because growing the vector could move its strings and leave
  // the pointers dangling.
  for (const std::u16string& s : storage) pointers.push_back(s.c_str());
  const auto tokens = Common::make_token_enumerator(pointers.data(), pointers.data() + pointers.size());
  // The enumerator must not refer to the caller's strings any more.
  for (std::u16string& s : storage) s.assign(s.size(), u'#');

  std::vector<std::u16string> seen;
  // The empty second token must not end the loop: has_current tells whether a token exists, not
  // whether it has text.
  while (tokens->has_current()) {
    const std::u16string first = tokens->current();
    EXPECT_EQ(tokens->current(), first) << "current moved the position";
    seen.push_back(first);
    tokens->advance();
  }
  EXPECT_EQ(seen, (std::vector<std::u16string>{u"-u=alice", u"", u"plain"}));
  // The end is a stable state: both calls go on raising the error, and neither brings a token
  // back.
  expect_no_data([&] { tokens->current(); });
  expect_no_data([&] { tokens->advance(); });
  EXPECT_FALSE(tokens->has_current());
}

}  // namespace
