// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Error.h"
#include "monitor/CaughtError.h"
#include "monitor/Report.h"

namespace {

using Monitor::Status;

// Errors shaped as the layers below raise them; the codes are the ones
// the manual documents, written out so that a changed constant shows.
Common::Error error(std::uint32_t code, const char* text = "what went wrong") { return {0, code, text}; }

// The outer error is taken by value, so the caller's own stays as it was and only the returned
// copy carries the reason.
Common::Error with_reason(Common::Error outer, const Common::Error& inner) {
  outer.set_reason(inner);
  return outer;
}

// 0x2470001 with libcurl's result under it, and OpenSSL's verify result
// under that when the transfer kept one.
Common::Error transfer(std::uint32_t curl_result, std::optional<std::uint32_t> verify = std::nullopt) {
  // The result goes into the low bits of the component's code: 60 is 0x3c, which gives 0x226003c.
  Common::Error result = error(0x2260000 | curl_result, "libcurl's text");
  // A verify result of 0 is still a record, 0x2270000, and differs from having none. The tests
  // rely on this: transfer(60, 0) is a name mismatch, while transfer(60) is tls-other.
  if (verify) result.set_reason({0, 0x2270000 | *verify});
  // The outermost code is the same for every transfer, so the class can only come from the record
  // beneath it.
  return with_reason(error(0x2470001, "HTTP transfer error"), result);
}

// Raises and catches in one place, so a row can hold what a run would have ended in. The parameter
// is a plain function pointer, which only lambdas without captures convert to.
Common::Error thrown(void (*raise)()) {
  try {
    raise();
  } catch (...) {
    // caught_error() gets no argument and has to look at the exception being handled, so it must
    // be called inside the handler.
    return Monitor::caught_error();
  }
  return {};
}

// One case: the first four values after the line go into a report, and the last three are what the
// report must then say.
struct Row {
  int line;
  Common::Error error;
  // Whether the run's own time limit was up. This is separate from the error, since libcurl can
  // time out for its connect limit alone.
  bool deadline_passed;
  Status deadline;  // -t's state
  const char* error_class;
  const char* tls_reason;  // null: none
  Status status;
};

// Each row gets a fresh report without hosts or certificates, so the error, the deadline flag and
// the deadline's state are all that can decide the outcome.
void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    Monitor::Report report;
    report.error = row.error;
    report.deadline_passed = row.deadline_passed;
    report.thresholds.deadline = row.deadline;
    // word() is not declared here; it is found through the namespace of its argument's type.
    EXPECT_STREQ(word(report.error_class()), row.error_class);
    const std::optional<Monitor::TlsReason> reason = report.tls_reason();
    // EXPECT_STREQ takes two null pointers as equal and a null pointer as different from any
    // string, so a row's null demands that there is no reason at all.
    EXPECT_STREQ(reason ? word(*reason) : nullptr, row.tls_reason);
    EXPECT_EQ(report.status(), row.status);
  }
}

constexpr Status kCritical = Status::kCritical;
constexpr Status kUnknown = Status::kUnknown;
constexpr Status kWarning = Status::kWarning;

TEST(ErrorClass, TheServiceAndTheWayToItAreCritical) {
  // libcurl's results 5 and 6 are dns, 7 is connect, and the others here fall back to transfer.
  // The last row has 28 under the 0x2270000 component, not libcurl's. It must not be read as
  // libcurl's time-out, so both the component and the low bits have to match.
  check({
      {__LINE__, error(0x640002), false, kWarning, "signin-refused", nullptr, kCritical},
      {__LINE__, error(0x640003), false, kWarning, "service-status", nullptr, kCritical},
      {__LINE__, error(0x640004), false, kWarning, "answer", nullptr, kCritical},
      // Only the run's own time-out takes -t's state.
      {__LINE__, error(0x640004), true, kWarning, "answer", nullptr, kCritical},
      {__LINE__, transfer(5), false, kWarning, "dns", nullptr, kCritical},
      {__LINE__, transfer(6), false, kWarning, "dns", nullptr, kCritical},
      {__LINE__, transfer(7), false, kWarning, "connect", nullptr, kCritical},
      {__LINE__, transfer(7), true, kUnknown, "connect", nullptr, kCritical},
      {__LINE__, transfer(1), false, kWarning, "transfer", nullptr, kCritical},
      {__LINE__, transfer(42), false, kWarning, "transfer", nullptr, kCritical},
      {__LINE__, transfer(52), false, kWarning, "transfer", nullptr, kCritical},
      {__LINE__, transfer(56), false, kWarning, "transfer", nullptr, kCritical},
      // A transfer error without libcurl's result under it.
      {__LINE__, error(0x2470001), false, kWarning, "transfer", nullptr, kCritical},
      {__LINE__, with_reason(error(0x2470001), error(0x2270000 | 28)), false, kWarning, "transfer", nullptr,
       kCritical},
  });
}

TEST(ErrorClass, ATimeOutTakesTheDeadlinesStateOnlyWhenTheRunsTimeWasUp) {
  // The same time-out is CRITICAL while the flag is false, whatever the deadline's state, and
  // takes exactly that state, even OK, once it is true. Code 0x670002 follows the same rule
  // without any libcurl record.
  check({
      {__LINE__, transfer(28), false, kWarning, "timeout", nullptr, kCritical},
      {__LINE__, transfer(28), false, kUnknown, "timeout", nullptr, kCritical},
      {__LINE__, transfer(28), true, kWarning, "timeout", nullptr, kWarning},
      {__LINE__, transfer(28), true, kUnknown, "timeout", nullptr, kUnknown},
      {__LINE__, transfer(28), true, Status::kOk, "timeout", nullptr, Status::kOk},
      {__LINE__, transfer(28), true, kCritical, "timeout", nullptr, kCritical},
      // A scrape whose time ran out waiting for the account's check.
      {__LINE__, error(0x670002), true, kUnknown, "timeout", nullptr, kUnknown},
      {__LINE__, error(0x670002), false, kWarning, "timeout", nullptr, kCritical},
  });
}

TEST(ErrorClass, EveryTlsResultIsTlsWithTheVerifyResultAsItsReason) {
  // None of these carries a verify result, so the reason is the catch-all tls-other, also for 60,
  // which gets finer reasons below.
  for (const std::uint32_t result : {35, 53, 54, 58, 59, 60, 64, 66, 77, 80, 82, 83, 90, 91, 98}) {
    // All turns of the loop share one source line, so the result is traced as well to tell them
    // apart.
    SCOPED_TRACE(result);
    check({{__LINE__, transfer(result), false, kWarning, "tls", "tls-other", kCritical}});
  }
  // Verify result 10 means expired, 18 to 21 an unknown issuer, and 0, 1 and 62 a name mismatch.
  // The rows with 9, 17 and 22 lie just outside those groups and guard their edges. The last row
  // shows that libcurl's result settles the class first.
  check({
      {__LINE__, transfer(60, 10), false, kWarning, "tls", "certificate-expired", kCritical},
      {__LINE__, transfer(60, 18), false, kWarning, "tls", "unknown-issuer", kCritical},
      {__LINE__, transfer(60, 19), false, kWarning, "tls", "unknown-issuer", kCritical},
      {__LINE__, transfer(60, 20), false, kWarning, "tls", "unknown-issuer", kCritical},
      {__LINE__, transfer(60, 21), false, kWarning, "tls", "unknown-issuer", kCritical},
      // The chain trusted, libcurl's name check refused it ("unspecified").
      {__LINE__, transfer(60, 0), false, kWarning, "tls", "name-mismatch", kCritical},
      {__LINE__, transfer(60, 1), false, kWarning, "tls", "name-mismatch", kCritical},
      {__LINE__, transfer(60, 62), false, kWarning, "tls", "name-mismatch", kCritical},
      {__LINE__, transfer(60, 9), false, kWarning, "tls", "tls-other", kCritical},
      {__LINE__, transfer(60, 22), false, kWarning, "tls", "tls-other", kCritical},
      {__LINE__, transfer(60, 17), false, kWarning, "tls", "tls-other", kCritical},
      // A verify result under another class is no reason.
      {__LINE__, transfer(7, 10), false, kWarning, "connect", nullptr, kCritical},
  });
}

TEST(ErrorClass, TheChecksOwnProblemsAreUnknown) {
  // Both records carry the same code and differ only in their text.
  const Common::Error missing_resource = with_reason(
      error(0x624E20, "Internal error"), error(0x624E20, "Missing resource string: certificate_1_name"));
  Common::Error no_descriptor = error(0x650001, "No descriptor is free for a connection attempt");
  // The attached system code must not change the class, which follows from 0x650001.
  no_descriptor.attach_system_code(24);
  // Every status is UNKNOWN, even where the deadline has passed and its state is CRITICAL. The
  // file component covers 0x40000 to 0x4ffff. 0x140007 has the same low 20 bits as 0x40007, so a
  // mask that is too narrow would take it for a file error. Elsewhere the full code counts:
  // 0x650001 is resources and 0x650002 is internal.
  check({
      {__LINE__, error(0x40007), false, kWarning, "resources", nullptr, kUnknown},
      {__LINE__, error(0x4000a), false, kWarning, "resources", nullptr, kUnknown},
      {__LINE__, error(0x4ffff), false, kWarning, "resources", nullptr, kUnknown},
      {__LINE__, missing_resource, false, kWarning, "resources", nullptr, kUnknown},
      {__LINE__, error(0x624E20), true, kCritical, "resources", nullptr, kUnknown},
      {__LINE__, no_descriptor, false, kWarning, "resources", nullptr, kUnknown},
      // No check slot was free for a scrape.
      {__LINE__, error(0x670001), false, kWarning, "resources", nullptr, kUnknown},
      // Near the file component, not in it.
      {__LINE__, error(0x3ffff), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, error(0x50000), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, error(0x140007), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, Common::Error::out_of_memory(), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, error(0x640001), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, error(0x650002), true, kCritical, "internal", nullptr, kUnknown},
  });
}

TEST(ErrorClass, WhatARunEndsInIsClassedByWhatWasThrown) {
  // An error that was thrown as such keeps its own class, with its reasons intact, as the dns row
  // needs. Anything else that is thrown becomes internal.
  check({
      // A fault of the program itself is not taken for a damaged package.
      {__LINE__, thrown([] { throw 42; }), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, thrown([] { throw std::logic_error("bug"); }), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, thrown([] { throw std::bad_alloc(); }), false, kWarning, "internal", nullptr, kUnknown},
      {__LINE__, thrown([] { throw transfer(6); }), false, kWarning, "dns", nullptr, kCritical},
      {__LINE__, thrown([] { throw error(0x640002); }), false, kWarning, "signin-refused", nullptr, kCritical},
  });
  // The class word cannot tell running out of memory from the other internal faults, so the code
  // is checked too.
  EXPECT_EQ(thrown([] { throw std::bad_alloc(); }).code(), 0xFFF2u);
}

}  // namespace
