// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "LoopbackListener.h"
#include "network/ParallelProbe.h"

namespace {

using namespace std::chrono_literals;

// Runs Network::ProbeHosts against loopback listeners and compares the outcome texts per target
// and per address tried. The tests open their listeners before they build the targets, because the
// targets take their port numbers from them. Results are matched to targets by position, so the
// order of the list matters throughout. GenerousLimits serves the tests in which time should not
// decide the result, while the two tests about the deadline build limits of their own.
Network::ProbeLimits GenerousLimits() {
  // The last member is a point in time, not a duration, so every call counts the 60 s from its own
  // moment. Limits kept in a constant would run out while other tests are running.
  return {4, 10s, std::chrono::steady_clock::now() + 60s};
}

// What one target should yield. An empty address list means that no address was tried, as for a
// host that does not resolve.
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
  // Row i here belongs to row i of expected, so a row added to one list needs its partner at the
  // same place in the other. The length 15 covers 9 characters, the NUL and 5 more; without it the
  // string would end at the NUL and become an ordinary "ok" row.
  const std::vector<Network::ProbeTarget> targets = {
      {"127.0.0.1", v4.port()},
      {"127.0.0.1", closed},
      {"::1", v6.port()},
      {std::string("127.0.0.1\0.evil", 15), v4.port()},  // would be checked up to the NUL
      {"", v4.port()},
      {"nowhere.invalid", v4.port()},
      {"127.0.0.1", v4.port()},  // listed twice, reported twice
      {"127.0.0.1", 65536 + v4.port()},  // would name the listener's port
  };
  // The two levels use different words: a target whose one address is "refused" is itself
  // "failed", and an unresolved target has no address entries at all.
  const std::vector<Expected> expected = {
      {"ok", {{"127.0.0.1", "ok"}}},
      {"failed", {{"127.0.0.1", "refused"}}},
      {"ok", {{"::1", "ok"}}},
      {"unresolved", {}},
      {"unresolved", {}},
      {"unresolved", {}},
      {"ok", {{"127.0.0.1", "ok"}}},
      {"unresolved", {}},
  };
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, GenerousLimits());
  // Must stop the test, since the loop indexes expected by the position in probes.
  ASSERT_EQ(probes.size(), expected.size());
  for (std::size_t i = 0; i < probes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(probes[i].outcome, expected[i].outcome);
    ASSERT_EQ(probes[i].addresses.size(), expected[i].addresses.size());
    for (std::size_t j = 0; j < probes[i].addresses.size(); ++j) {
      EXPECT_EQ(probes[i].addresses[j].address, expected[i].addresses[j].first);
      EXPECT_EQ(probes[i].addresses[j].outcome, expected[i].addresses[j].second);
      // The connect time is reported for a refused address too, not just for a successful one.
      EXPECT_TRUE(probes[i].addresses[j].connect_seconds.has_value());
    }
  }
}

// Threads of this process, as the kernel counts them.
int ThreadCount() {
  std::ifstream status("/proc/self/status");
  // The line looks like "Threads:", a tab and the number. The label has 8 characters, so substr(8)
  // leaves the tab and the number, and stoi skips the tab.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  // Reached when the file cannot be read or has no such line; the caller's check for a count above
  // 0 catches it.
  return -1;
}

TEST(ProbeHosts, NumericHostTextsAreResolvedWithoutAThread) {
  // A thread per look-up costs a list of numeric texts more than its
  // connects, and threads that were started outlive the probe a while.
  const std::size_t hosts = 50;
  // Room for every connection, since the listener never accepts.
  const Testing::LoopbackListener listener("127.0.0.1", 2 * hosts);
  ASSERT_TRUE(listener.listening());
  // Counted after the listener is open, so that whatever it needed is in both counts and a
  // difference comes from the probe.
  const int before = ThreadCount();
  ASSERT_GT(before, 0);
  const std::vector<Network::ProbeTarget> targets(hosts, {"127.0.0.1", listener.port()});
  const std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, GenerousLimits());
  // Read right after the probe, while a look-up thread would still be alive. Fewer threads than
  // before are fine, as an older one may have ended meanwhile.
  EXPECT_LE(ThreadCount(), before);
  ASSERT_EQ(probes.size(), targets.size());
  for (const Network::HostProbe& probe : probes) EXPECT_EQ(probe.outcome, "ok");
}

TEST(ProbeHosts, ManyNamesBetweenNumericTextsAllEndInTheTargetsOrder) {
  // More names than are looked up at once: the rest wait their turn.
  const Testing::LoopbackListener listener("127.0.0.1", 64);
  ASSERT_TRUE(listener.listening());
  std::vector<Network::ProbeTarget> targets;
  // Gives 40 targets: even positions hold the name that does not resolve, odd ones the numeric
  // address. The check by i % 2 below relies on this.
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
  // Just the deadline has passed; the 10 s are as ample as elsewhere, so a "timeout" can come from
  // the deadline alone.
  const Network::ProbeLimits limits{16, 10s, std::chrono::steady_clock::now() - 1s};
  const std::vector<Network::HostProbe> probes =
      Network::ProbeHosts({{"127.0.0.1", listener.port()}, {"::1", listener.port()}}, limits);
  ASSERT_EQ(probes.size(), 2u);
  for (const Network::HostProbe& probe : probes) {
    EXPECT_EQ(probe.outcome, "timeout");
    // Even numeric texts, which need no waiting to resolve, get no attempt once the deadline is
    // over.
    EXPECT_TRUE(probe.addresses.empty());
    EXPECT_FALSE(probe.ok());
  }
}

TEST(ProbeHosts, AttemptsThatFailAtOnceEndTheProbeBeforeTheDeadline) {
  // TCP never connects to the broadcast address: the system refuses at
  // once, without sending anything.
  const auto deadline = std::chrono::steady_clock::now() + 100s;
  const std::vector<Network::HostProbe> probes =
      Network::ProbeHosts({{"255.255.255.255", 80}}, {4, 10s, deadline});
  EXPECT_LT(std::chrono::steady_clock::now(), deadline) << "the probe waited for nothing";
  ASSERT_EQ(probes.size(), 1u);
  // The address was tried, so it has an entry with its own outcome, unlike a host that did not
  // resolve.
  ASSERT_EQ(probes[0].addresses.size(), 1u);
  EXPECT_EQ(probes[0].addresses[0].outcome, "unreachable");
}

TEST(ProbeHosts, NoTargetsNoResults) {
  EXPECT_TRUE(Network::ProbeHosts({}, GenerousLimits()).empty());
}

}  // namespace
