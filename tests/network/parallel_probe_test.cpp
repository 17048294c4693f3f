// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackListener.h"
#include "tests/network/DescriptorsTaken.h"
#include "common/Error.h"
#include "network/ParallelProbe.h"
#include "network/Socket.h"
#include "platform/Process.h"
#include "platform/Sockets.h"

namespace {

using namespace std::chrono_literals;

// Runs Network::ProbeHosts against loopback listeners and checks the words it reports for each
// host and address. The tests build a target list, probe it under a ProbeLimits (parallel
// attempts, connect time-out, deadline) and compare results by index, since result i must belong
// to target i. Scarcity is staged with a deadline already past, a listener whose queue is full, or
// descriptors taken away; table tests cover ParallelWithin and PortFromText without connecting.
// GenerousLimits serves tests that must not end by time, and its 60 s run from the call, so call
// it right at the probe.
Network::ProbeLimits GenerousLimits() {
  return {4, 10s, std::chrono::steady_clock::now() + 60s};
}

// An empty address list is itself an expectation: the host must end before any address is
// reported.
struct Expected {
  const char* outcome;
  std::vector<std::pair<std::string, std::string>> addresses;  // text, outcome
};

TEST(ProbeHosts, EachTargetGetsItsOutcomeInTheTargetsOrder) {
  const Testing::LoopbackListener v4("127.0.0.1");
  const Testing::LoopbackListener v6("::1");
  ASSERT_TRUE(v4.listening());
  ASSERT_TRUE(v6.listening());
  const int closed = Testing::ClosedPort("127.0.0.1");
  // Entry i pairs with expected[i], so the two tables must change together. The explicit length 15
  // covers nine address characters, the NUL and ".evil"; without it the string would end at the
  // NUL. A port of 65536 + 40000 cut to 16 bits would be 40000 again, hence the out-of-range entry
  // built from a live port.
  const std::vector<Network::ProbeTarget> targets = {
      {"127.0.0.1", v4.port()},
      {"127.0.0.1", closed},
      {"::1", v6.port()},
      {std::string("127.0.0.1\0.evil", 15), v4.port()},  // would be checked up to the NUL
      {"", v4.port()},
      {"nowhere.invalid", v4.port()},
      {"127.0.0.1", v4.port()},  // listed twice, reported twice
      {"127.0.0.1", 65536 + v4.port()},  // would name the listener's port
      {"127.0.0.1", -1},
      {"nowhere.invalid", 70000},  // not looked up
      {"127.0.0.1", 0},
  };
  // The port is judged before the name: "nowhere.invalid" with 70000 is "invalid-port", not
  // "unresolved". Port 0 counts as valid, so it gets an address and a real, refused attempt.
  const std::vector<Expected> expected = {
      {"ok", {{"127.0.0.1", "ok"}}},
      {"failed", {{"127.0.0.1", "refused"}}},
      {"ok", {{"::1", "ok"}}},
      {"unresolved", {}},
      {"unresolved", {}},
      {"unresolved", {}},
      {"ok", {{"127.0.0.1", "ok"}}},
      {"invalid-port", {}},
      {"invalid-port", {}},
      {"invalid-port", {}},
      {"failed", {{"127.0.0.1", "refused"}}},
  };
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, GenerousLimits());
  // Fatal on a mismatch, because the loop indexes both vectors with the same i.
  ASSERT_EQ(probes.size(), expected.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i].outcome, expected[i].outcome);
    ASSERT_EQ(probes[i].addresses.size(), expected[i].addresses.size());
    for (std::size_t j = 0; j < probes[i].addresses.size(); ++j) {
      EXPECT_EQ(probes[i].addresses[j].address, expected[i].addresses[j].first);
      EXPECT_EQ(probes[i].addresses[j].outcome, expected[i].addresses[j].second);
      // A refused attempt carries its duration too, not just a successful one.
      EXPECT_TRUE(probes[i].addresses[j].connect_seconds.has_value());
    }
  }
}

// Threads of this process, as the kernel counts them.
int ThreadCount() {
  // The line reads like "Threads:", a tab and the number. The label has 8 characters, so substr(8)
  // leaves the tab and number, and stoi skips the tab.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

TEST(ProbeHosts, NumericHostTextsAreResolvedWithoutAThread) {
  // A thread per look-up costs a list of numeric texts more than its
  // connects, and threads that were started outlive the probe a while.
  const std::size_t hosts = 50;
  // Room for every connection, since the listener never accepts.
  const Testing::LoopbackListener listener("127.0.0.1", 2 * hosts);
  ASSERT_TRUE(listener.listening());
  const int before = ThreadCount();
  // Rules out the -1 of a failed read; two failed reads would otherwise compare as equal and let
  // the test pass.
  ASSERT_GT(before, 0);
  const std::vector<Network::ProbeTarget> targets(hosts, {"127.0.0.1", listener.port()});
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, GenerousLimits());
  // Read right after the probe, while look-up threads would still be alive. At most, rather than
  // equal, because a thread left from an earlier test may end between the two counts.
  EXPECT_LE(ThreadCount(), before);
  ASSERT_EQ(probes.size(), targets.size());
  for (const Network::HostProbe& probe : probes) EXPECT_EQ(probe.outcome, "ok");
}

TEST(ProbeHosts, ManyNamesBetweenNumericTextsAllEndInTheTargetsOrder) {
  // More names than are looked up at once: the rest wait their turn.
  const Testing::LoopbackListener listener("127.0.0.1", 64);
  ASSERT_TRUE(listener.listening());
  std::vector<Network::ProbeTarget> targets;
  // Even indices hold the name that cannot resolve and odd ones the listener, 40 targets in all.
  // The check below relies on this parity: target 6 is "unresolved", target 7 "ok".
  for (int i = 0; i < 20; ++i) {
    targets.push_back({"nowhere.invalid", listener.port()});
    targets.push_back({"127.0.0.1", listener.port()});
  }
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, GenerousLimits());
  ASSERT_EQ(probes.size(), targets.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i].outcome, i % 2 == 0 ? "unresolved" : "ok");
  }
}

TEST(ProbeHosts, DeadlineAlreadyPastReportsEveryHostAsTimedOut) {
  const Testing::LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  // With 16 slots for two targets, only the deadline can hold the probe back.
  const Network::ProbeLimits limits{16, 10s, std::chrono::steady_clock::now() - 1s};
  const std::vector<Network::HostProbe> probes =
      Network::ProbeHosts({{"127.0.0.1", listener.port()}, {"::1", listener.port()}}, limits);
  ASSERT_EQ(probes.size(), 2u);
  for (const Network::HostProbe& probe : probes) {
    EXPECT_EQ(probe.outcome, "timeout");
    // Even numeric texts, which need no look-up, yield no address once the deadline has passed.
    EXPECT_TRUE(probe.addresses.empty());
    EXPECT_FALSE(probe.ok());
  }
}

// The latest time point stands for no deadline: only the connect timeout
// and the resolver bound the probe.
TEST(ProbeHosts, LatestDeadlineWaitsForEveryLookUpAndAttempt) {
  const Testing::LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  // The distance from now to this point is about 292 years, while a signed 32-bit count of
  // milliseconds ends after about 25 days. A wait derived from the deadline must therefore be
  // capped, not narrowed.
  const Network::ProbeLimits limits{1, 10s, std::chrono::steady_clock::time_point::max()};
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(
      {{"nowhere.invalid", listener.port()}, {"127.0.0.1", listener.port()}}, limits);
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_EQ(probes[0].outcome, "unresolved");
  EXPECT_EQ(probes[1].outcome, "ok");
}

TEST(ProbeHosts, AttemptsThatFailAtOnceEndTheProbeBeforeTheDeadline) {
  // TCP never connects to the broadcast address: the system refuses at
  // once, without sending anything.
  const auto deadline = std::chrono::steady_clock::now() + 100s;
  // The failure comes from starting the connect, so no later socket event announces it; the probe
  // has to notice that nothing is left under way.
  const std::vector<Network::HostProbe> probes =
      Network::ProbeHosts({{"255.255.255.255", 80}}, {4, 10s, deadline});
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the probe waited for nothing";
  ASSERT_EQ(probes.size(), 1u);
  ASSERT_EQ(probes[0].addresses.size(), 1u);
  EXPECT_EQ(probes[0].addresses[0].outcome, "unreachable");
}

// A listener whose accept queue is full: the system drops further SYNs, so
// an attempt to connect ends only by its time-out.
class SilentListener {
 public:
  // Opens up to eight connections, one after the other. One that becomes writable within 200 ms
  // has taken a place in the queue; the first that does not shows the queue is full and ends the
  // loop. If the first connects and the second hangs, filler_ ends up with two sockets.
  SilentListener() : listener_("127.0.0.1", 0) {
    const Network::SocketAddress address = listener_.address();
    for (int i = 0; i < 8 && !silent_; ++i) {
      Testing::OwnedSocket filler(Network::CreateSocket(Platform::address_family(address.address.data()),
                                                        Network::kStreamType, 0));
      filler_.push_back(std::move(filler));
      // Taken from filler_ because the local socket has been moved from.
      const Network::SocketHandle handle = filler_.back().get();
      // Must precede the connect, which would otherwise block on the dropped SYN.
      Platform::set_nonblocking(handle, true);
      Platform::start_connect(handle, address.address.data(), static_cast<std::uint32_t>(address.length));
      silent_ = !Platform::wait_writable(handle, 200);
    }
  }
  // False also when all eight connections went through, so a test has to assert it before relying
  // on the silence.
  bool silent() const { return listener_.listening() && silent_; }
  int port() const { return listener_.port(); }

 private:
  // Declared before filler_, so it is destroyed after the sockets connected to it.
  Testing::LoopbackListener listener_;
  std::vector<Testing::OwnedSocket> filler_;
  bool silent_ = false;
};

TEST(ProbeHosts, AddressesTheDeadlineLeftUnstartedAreNotTried) {
  // One slot, held by an address that never answers until the deadline.
  const Testing::LoopbackListener listener("127.0.0.1");
  const SilentListener silent;
  ASSERT_TRUE(listener.listening());
  ASSERT_TRUE(silent.silent());
  const std::vector<Network::ProbeTarget> targets = {{"127.0.0.1", listener.port()},
                                                     {"127.0.0.1", silent.port()},
                                                     {"127.0.0.1", listener.port()},
                                                     {"127.0.0.1", silent.port()}};
  // The deadline of 1 s cuts in before the 10 s connect time-out. Target 0 frees the single slot,
  // target 1 keeps it until the deadline, and target 2 stays untried although its listener would
  // answer.
  const std::vector<Network::HostProbe> probes =
      Network::ProbeHosts(targets, {1, 10s, std::chrono::steady_clock::now() + 1s});
  ASSERT_EQ(probes.size(), targets.size());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ok", "ok"}, {"failed", "timeout"}, {"not-tried", "not-tried"}, {"not-tried", "not-tried"}};
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i].outcome, expected[i].first);
    ASSERT_EQ(probes[i].addresses.size(), 1u);
    EXPECT_EQ(probes[i].addresses[0].outcome, expected[i].second);
    // A timed-out attempt has a duration, an untried one has none.
    EXPECT_EQ(probes[i].addresses[0].connect_seconds.has_value(), expected[i].second != "not-tried");
  }
}

TEST(ProbeHosts, AttemptsWithoutADescriptorWaitForOneInsteadOfFailing) {
  const std::size_t hosts = 40;
  // Opened before the descriptors are taken, since no socket could be created afterwards.
  const Testing::LoopbackListener listener("127.0.0.1", 2 * hosts);
  ASSERT_TRUE(listener.listening());
  const std::vector<Network::ProbeTarget> targets(hosts, {"127.0.0.1", listener.port()});
  std::vector<Network::HostProbe> probes;
  {
    // Lives in a block of its own so that it is gone before the results are checked.
    Testing::DescriptorsTaken taken;
    ASSERT_TRUE(taken.all_taken());
    // The probe asks for 16 attempts at once but gets only these descriptors; attempts beyond them
    // must wait until a finished one closes its socket.
    taken.give_back(Testing::kLookupPipe + 3);
    probes = Network::ProbeHosts(targets, {16, 10s, std::chrono::steady_clock::now() + 60s});
  }
  ASSERT_EQ(probes.size(), hosts);
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i].outcome, "ok");
    ASSERT_EQ(probes[i].addresses.size(), 1u);
    EXPECT_EQ(probes[i].addresses[0].outcome, "ok");
  }
}

TEST(ProbeHosts, NoDescriptorWithNothingUnderWayEndsTheProbeOrFailsTheAttempt) {
#if defined(__SANITIZE_ADDRESS__)
  // UndefinedBehaviorSanitizer probes memory through a pipe of its own, and
  // without a free descriptor takes a live object for a damaged one.
  GTEST_SKIP() << "the sanitizers' own checks need descriptors the test takes";
#endif
  const Testing::LoopbackListener listener("127.0.0.1");
  ASSERT_TRUE(listener.listening());
  for (const bool fails_attempt : {false, true}) {
    SCOPED_TRACE(fails_attempt);
    Network::ProbeLimits limits = GenerousLimits();
    // Chooses between the two endings: false makes ProbeHosts throw, true records the shortage as
    // the outcome of each address.
    limits.shortage_fails_attempt = fails_attempt;
    Common::Error raised;
    std::vector<Network::HostProbe> probes;
    {
      Testing::DescriptorsTaken taken;
      ASSERT_TRUE(taken.all_taken());
      // Leaves enough for the look-up pipe but none for a connect, and no running attempt that
      // could free one.
      taken.give_back(Testing::kLookupPipe);
      try {
        probes = Network::ProbeHosts({{"127.0.0.1", listener.port()}, {"127.0.0.1", listener.port()}}, limits);
      } catch (const Common::Error& error) {
        raised = error;
      }
    }
    if (!fails_attempt) {
      EXPECT_EQ(raised.code(), Network::kNoDescriptorError);
      EXPECT_EQ(raised.reason().code(), Common::kSystemCodeErrorCode);
      continue;
    }
    // Still the default-constructed error, so nothing was thrown.
    EXPECT_EQ(raised.code(), 0u);
    ASSERT_EQ(probes.size(), 2u);
    for (const Network::HostProbe& probe : probes) {
      EXPECT_EQ(probe.outcome, "failed");
      ASSERT_EQ(probe.addresses.size(), 1u);
      EXPECT_EQ(probe.addresses[0].outcome, "EMFILE");
    }
  }
}

TEST(ParallelWithin, LeavesRoomForTheRunsOtherDescriptors) {
  // Rows 960 and 961 pin the reserve at 64 descriptors: 1024 - 64 = 960. Limits at or below the
  // reserve must give 1, as an unsigned 0 - 64 would wrap to a huge number.
  const struct {
    int line;
    std::size_t parallel;
    std::uint64_t limit;
    std::size_t allowed;
  } rows[] = {
      {__LINE__, 16, 1024, 16},
      {__LINE__, 2000, 1024, 1024 - Network::kDescriptorsBesidesAttempts},
      {__LINE__, 960, 1024, 960},
      {__LINE__, 961, 1024, 960},
      {__LINE__, 16, Network::kDescriptorsBesidesAttempts, 1},
      {__LINE__, 16, 0, 1},
      {__LINE__, 1, 1, 1},
      {__LINE__, 100000, UINT64_MAX, 100000},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Network::ParallelWithin(row.parallel, row.limit), row.allowed);
  }
}

TEST(PortFromText, WholeNumbersFrom0To65535OnlyAsTheAnswerWritesThem) {
  // The value counts, not the spelling: "4.43e2" is 443, but "80.9" is not whole. "4294967296" is
  // 2^32, which cut to 32 bits would become port 0. The -1 for a bad text is a port ProbeHosts
  // reports as "invalid-port".
  const struct {
    int line;
    const char* text;
    std::int32_t port;
  } rows[] = {
      {__LINE__, "443", 443},       {__LINE__, "0", 0},           {__LINE__, "65535", 65535},
      {__LINE__, "443.0", 443},     {__LINE__, "4.43e2", 443},    {__LINE__, "-0", 0},
      {__LINE__, "65536", -1},      {__LINE__, "70000", -1},      {__LINE__, "4294967295", -1},
      {__LINE__, "4294967296", -1}, {__LINE__, "65536.9", -1},    {__LINE__, "80.9", -1},
      {__LINE__, "-1", -1},         {__LINE__, "1e400", -1},      {__LINE__, "", -1},
      {__LINE__, "inf", -1},        {__LINE__, "nan", -1},        {__LINE__, "0x10", -1},
      {__LINE__, " 1", -1},         {__LINE__, "1 ", -1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(Network::PortFromText(row.text), row.port);
  }
}

TEST(ProbeHosts, NoTargetsNoResults) {
  EXPECT_TRUE(Network::ProbeHosts({}, GenerousLimits()).empty());
}

}  // namespace
