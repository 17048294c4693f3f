// SPDX-License-Identifier: Apache-2.0
#include "common/CaughtError.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "common/SiteTag.h"
#include "common/Widen.h"

namespace {

// Checks how an exception in flight is turned into a Common::Error. Each table row throws
// something different; caught() runs it and converts the exception inside its catch block, and the
// test compares the code and, where the row gives a text, the site and the text as well.
constexpr std::uint64_t kThrownSite = Common::site_tag(0x0C00FF02, 1);
constexpr std::uint64_t kUnexpectedSite = Common::site_tag(0x0C00FF02, 2);
constexpr std::uint32_t kUnexpectedCode = 0x660001;

Common::Error caught(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    // caught_error is given only a site and a code, so it has to find the exception through the
    // active handler; the call must stay inside the catch block.
    return Common::caught_error(kUnexpectedSite, kUnexpectedCode);
  }
  return Common::Error();
}

TEST(CaughtErrorTest, EachKindOfExceptionBecomesItsError) {
  struct Row {
    int line;
    std::function<void()> raise;
    std::uint32_t code;
    std::uint64_t site;
    const char* text;
  };
  const Row rows[] = {
      {__LINE__, [] { throw Common::Error(kThrownSite, 0x640002, "refused"); }, 0x640002, kThrownSite, "refused"},
      {__LINE__, [] { throw std::bad_alloc(); }, Common::kOutOfMemoryErrorCode, 0, nullptr},
      {__LINE__, [] { throw std::runtime_error("not ours"); }, kUnexpectedCode, kUnexpectedSite, "Internal error"},
      {__LINE__, [] { throw 7; }, kUnexpectedCode, kUnexpectedSite, "Internal error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const Common::Error error = caught(row.raise);
    EXPECT_EQ(error.code(), row.code);
    // The bad_alloc row has a null text, so only its code is compared.
    if (row.text) {
      EXPECT_EQ(error.site_tag(), row.site);
      EXPECT_EQ(Common::narrow(error.text()), row.text);
    }
  }
}

}  // namespace
