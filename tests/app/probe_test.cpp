// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/Probe.h"
#include "tests/network/DescriptorsTaken.h"
#include "tests/network/LoopbackListener.h"
#include "tests/support/ReplacedSystemFile.h"

namespace {

using Clock = std::chrono::steady_clock;
using Testing::LoopbackListener;

constexpr std::uint32_t kTimeoutMs = 10000;

struct ProbeRun {
  std::int32_t result = -1;
  std::string error_output;
};

ProbeRun Probe(const std::string& host, int port, AddressResults& results) {
  ProbeRun run;
  testing::internal::CaptureStderr();
  run.result = ProbeHost(host, port, kTimeoutMs, results);
  run.error_output = testing::internal::GetCapturedStderr();
  return run;
}

TEST(ProbeHost, ListeningAddressIsReached) {
  for (const char* host : {"127.0.0.1", "::1"}) {
    SCOPED_TRACE(host);
    LoopbackListener listener(host);
    if (!listener.listening()) GTEST_SKIP() << "cannot listen on " << host;
    AddressResults results;
    const ProbeRun run = Probe(host, listener.port(), results);
    EXPECT_EQ(run.result, kProbeReached);
    EXPECT_EQ(run.error_output, "");
    EXPECT_EQ(results, (AddressResults{{host, true}}));
  }
}

// The probe only checks that a connection can be made: it must not keep it.
TEST(ProbeHost, ClosesTheConnectionItMade) {
  LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  AddressResults results;
  ASSERT_EQ(Probe("127.0.0.1", listener.port(), results).result, kProbeReached);
  const Testing::OwnedSocket peer = listener.Accept();
  ASSERT_TRUE(peer.valid());
  EXPECT_EQ(Testing::ReadToEnd(peer.get()), "");
}

TEST(ProbeHost, UnreachableAddressOverwritesItsEntry) {
  const struct {
    int line;
    int port;
  } cases[] = {
      {__LINE__, Testing::ClosedPort("127.0.0.1")},
      {__LINE__, 0},  // resolves without a service; nothing listens on port 0
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    AddressResults results = {{"127.0.0.1", true}, {"127.0.0.2", true}};
    const auto start = Clock::now();
    const ProbeRun run = Probe("127.0.0.1", row.port, results);
    const auto elapsed = Clock::now() - start;
    EXPECT_EQ(run.result, kProbeUnreachable);
    EXPECT_EQ(run.error_output, "");
    EXPECT_EQ(results, (AddressResults{{"127.0.0.1", false}, {"127.0.0.2", true}}));
    // Refusal is known at once, long before the time-out.
    EXPECT_LT(elapsed, std::chrono::seconds(1));
  }
}

TEST(ProbeHost, UnresolvedNameIsReportedAndLeavesResultsAlone) {
  const struct {
    int line;
    std::string host;
    std::string message;
  } cases[] = {
      {__LINE__, "", "ERROR: Can't resolve \n"},
      {__LINE__, "no-such-host.invalid", "ERROR: Can't resolve no-such-host.invalid\n"},
      // Only the part before the NUL would be looked up: another host. The
      // NUL is reported as an escape, as every control character is.
      {__LINE__, std::string("127.0.0.1\0.invalid", 18), "ERROR: Can't resolve 127.0.0.1\\x00.invalid\n"},
      {__LINE__, "\x1B[2J.invalid", "ERROR: Can't resolve \\x1B[2J.invalid\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    AddressResults results = {{"kept", true}};
    const ProbeRun run = Probe(row.host, 443, results);
    EXPECT_EQ(run.result, kProbeUnresolved);
    EXPECT_EQ(run.error_output, row.message);
    EXPECT_EQ(results, (AddressResults{{"kept", true}}));
  }
}

// The system's shortage is not the host's fault, but the check has only
// "not reached" to say for it, and goes on with the next host.
TEST(ProbeHost, AddressNoSocketCanBeMadeForIsNotReached) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' own checks need descriptors the test takes";
#endif
  LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  AddressResults results;
  std::int32_t result = -1;
  // The capture's own file is opened first: only the look-ups' pipe is left.
  testing::internal::CaptureStderr();
  {
    Testing::DescriptorsTaken taken;
    EXPECT_TRUE(taken.all_taken());
    taken.give_back(Testing::kLookupPipe);
    if (taken.all_taken()) result = ProbeHost("127.0.0.1", listener.port(), kTimeoutMs, results);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(result, kProbeUnreachable);
  EXPECT_EQ(results, (AddressResults{{"127.0.0.1", false}}));
}

// "localhost" names both loopback addresses in a hosts file of the test's,
// whatever the machine's says.
TEST(ProbeHost, EachAddressOfANameIsTriedAndRecorded) {
  const TestSupport::ReplacedSystemFile hosts("/etc/hosts", "127.0.0.1 localhost\n::1 localhost\n");
  if (!hosts.in_place()) GTEST_SKIP() << hosts.why_not();
  LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  AddressResults results;
  const ProbeRun run = Probe("localhost", listener.port(), results);
  EXPECT_EQ(run.result, kProbeUnreachable);
  EXPECT_EQ(results, (AddressResults{{"127.0.0.1", true}, {"::1", false}}));
}

}  // namespace
