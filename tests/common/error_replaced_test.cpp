// SPDX-License-Identifier: Apache-2.0
// The error model where its sources fail or speak oddly: the global
// allocator is replaced by one that refuses the next non-throwing request
// when asked, and the system's message source by one with texts of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "platform/KnownSystemMessage.h"

namespace {
std::atomic<int> refusals_left{0};
}  // namespace

// These replacements take their memory from malloc, so free is their pair;
// g++ cannot see that through the replaced operator new.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (refusals_left.load() > 0 && refusals_left.fetch_sub(1) > 0) return nullptr;
  return std::malloc(size ? size : 1);
}
// The array forms and every delete come from
// tests/support/MallocPairedOperators.cpp.

namespace {

constexpr int kOneLine = 9001, kTwoLines = 9002, kDoubleReturn = 9003, kNoText = 9004;

}  // namespace

// The system's message source, with the texts the clean-up rules are about.
std::optional<std::string> Platform::known_system_message(int code) {
  switch (code) {
    case kOneLine: return "One line.\r\n";
    case kTwoLines: return "Two.\r\nlines.\r\n";
    case kDoubleReturn: return "x.\r\r\n";
    default: return std::nullopt;
  }
}

namespace {

using Common::Error;

constexpr std::uint64_t kSite = Common::site_tag(0x0C00FF02, 1);

// Each way of building a record, with the next allocation refused, gives the
// static out-of-memory record.
TEST(ErrorOutOfMemory, ARefusedRecordIsTheStaticRecord) {
  const std::u16string run_time = u"built at run time";
  const struct {
    int line;
    Error (*make)(const std::u16string& text);
  } cases[] = {
      {__LINE__, [](const std::u16string&) { return Error(kSite, 5); }},
      {__LINE__, [](const std::u16string& text) { return Error(kSite, 5, text.c_str()); }},
      {__LINE__, [](const std::u16string&) { return Error(kSite, 5, "narrow"); }},
      {__LINE__, [](const std::u16string& text) { return Error::function_text(kSite, 5, text.c_str(), "f"); }},
      {__LINE__,
       [](const std::u16string& text) { return Error::function_file_text(kSite, 5, text.c_str(), "f", u"/x"); }},
      {__LINE__, [](const std::u16string& text) { return Error::path_hints(kSite, 5, text.c_str(), 1); }},
      {__LINE__, [](const std::u16string&) { return Error::system_code(kSite, 2); }},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    refusals_left = 1;
    const Error error = row.make(run_time);
    refusals_left = 0;
    EXPECT_EQ(error.code(), Common::kOutOfMemoryErrorCode);
    EXPECT_EQ(error.site_tag(), 0u);
    EXPECT_EQ(error.text(), u"");
    EXPECT_EQ(error.record(), Error::out_of_memory().record());
  }
}

TEST(ErrorOutOfMemory, ARefusedSystemCodeReasonIsTheStaticRecord) {
  Error error(kSite, 5);
  refusals_left = 1;
  error.attach_system_code(2);
  refusals_left = 0;
  EXPECT_EQ(error.code(), 5u);
  EXPECT_EQ(error.reason().record(), Error::out_of_memory().record());
}

// A shared first record must be copied to take a new reason; when the copy
// is refused the error keeps its old reason and drops the new one.
TEST(ErrorOutOfMemory, ARefusedCopyLeavesTheErrorAsItWas) {
  Error error(kSite, 1, u"shared");
  error.set_reason(Error(kSite, 2));
  const Error other = error;
  const Error new_reason(kSite, 3);
  refusals_left = 1;
  error.set_reason(new_reason);
  refusals_left = 0;
  EXPECT_EQ(error.record(), other.record());
  EXPECT_EQ(error.reason().code(), 2u);
  EXPECT_EQ(error.text(), u"shared");
}

TEST(SystemText, CleansUpTheSystemsText) {
  const struct {
    int line;
    int code;
    std::u16string text;
  } cases[] = {
      {__LINE__, kOneLine, u"One line"},
      {__LINE__, kTwoLines, u"Two.\nlines."},
      {__LINE__, kDoubleReturn, u"x"},
      {__LINE__, kNoText, u""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Common::system_text(row.code), row.text);
    EXPECT_EQ(Error::system_code(kSite, row.code).text(), row.text);
  }
}

}  // namespace
