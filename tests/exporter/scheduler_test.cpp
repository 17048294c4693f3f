// SPDX-License-Identifier: Apache-2.0
// Which scrape runs a check and which shares one: one check per account at
// a time, at most max_checks at once, and reports without a check when a
// scrape's time runs out.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "exporter/CheckScheduler.h"
#include "monitor/ErrorClass.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// A check that stays running until the test lets it end.
class HeldCheck {
 public:
  Exporter::CheckScheduler::Check check() {
    return [this](Clock::time_point) {
      ++started_;
      release_.wait();
      Monitor::Report report;
      report.service = "checked";
      return report;
    };
  }
  void release() { promise_.set_value(); }
  int started() const { return started_; }
  // Waits until count checks have started (a hang is caught by the test's time-out).
  void wait_started(int count) const {
    while (started_ < count) std::this_thread::sleep_for(milliseconds(1));
  }

 private:
  std::promise<void> promise_;
  std::shared_future<void> release_{promise_.get_future().share()};
  std::atomic<int> started_{0};
};

// What a scrape that runs no check makes its report from.
Monitor::Report unchecked() {
  Monitor::Report report;
  report.login = "alice";
  report.service = "https://api.quil.example";
  return report;
}

Monitor::Report immediate(Clock::time_point) {
  Monitor::Report report;
  report.service = "checked";
  return report;
}

TEST(CheckSchedulerTest, ScrapesOfOneAccountShareItsRunningCheck) {
  Exporter::CheckScheduler scheduler(8);
  HeldCheck held;
  const auto deadline = Clock::now() + seconds(60);
  std::vector<std::future<std::shared_ptr<const Monitor::Report>>> scrapes;
  for (int i = 0; i < 20; ++i)
    scrapes.push_back(std::async(std::launch::async, [&] { return scheduler.report("alice", deadline, held.check(), unchecked()); }));
  held.wait_started(1);
  // Every other scrape is waiting or about to; none starts a check of its own.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(scheduler.checks_running(), 1u);
  held.release();
  std::shared_ptr<const Monitor::Report> first = scrapes[0].get();
  for (std::size_t i = 1; i < scrapes.size(); ++i) EXPECT_EQ(scrapes[i].get()->service, "checked");
  EXPECT_EQ(held.started(), 1) << "one sign-in for the scrapes that came together";
  EXPECT_EQ(scheduler.checks_running(), 0u);
  // Once over, the next scrape runs a check of its own.
  int later = 0;
  scheduler.report("alice", deadline, [&](Clock::time_point point) { ++later; return immediate(point); }, unchecked());
  EXPECT_EQ(later, 1);
}

TEST(CheckSchedulerTest, NoFreeSlotWithinTheDeadlineIsAResourcesError) {
  Exporter::CheckScheduler scheduler(1);
  HeldCheck held;
  auto running = std::async(std::launch::async,
                            [&] { return scheduler.report("alice", Clock::now() + seconds(60), held.check(), unchecked()); });
  held.wait_started(1);
  bool ran = false;
  const auto refused = scheduler.report("bob", Clock::now() + milliseconds(50), [&](Clock::time_point point) {
    ran = true;
    return immediate(point);
  }, unchecked());
  EXPECT_FALSE(ran);
  EXPECT_EQ(refused->error.code(), Monitor::kCheckSlotsBusyError);
  EXPECT_STREQ(refused->error_class(), "resources");
  EXPECT_EQ(refused->status(), Monitor::Status::kUnknown);
  // Its series carry the account's labels as a checked one's do.
  EXPECT_EQ(refused->login, "alice");
  EXPECT_EQ(refused->service, "https://api.quil.example");

  // A scrape that waits long enough gets the slot once it is free.
  auto waiting = std::async(std::launch::async, [&] {
    return scheduler.report("bob", Clock::now() + seconds(60), [&](Clock::time_point point) {
      ran = true;
      return immediate(point);
    }, unchecked());
  });
  std::this_thread::sleep_for(milliseconds(20));
  held.release();
  EXPECT_FALSE(waiting.get()->error.failed());
  EXPECT_TRUE(ran);
  EXPECT_FALSE(running.get()->error.failed());
}

TEST(CheckSchedulerTest, AScrapeWhoseTimeEndsFirstLeavesTheCheckRunning) {
  Exporter::CheckScheduler scheduler(2);
  HeldCheck held;
  auto running = std::async(std::launch::async,
                            [&] { return scheduler.report("alice", Clock::now() + seconds(60), held.check(), unchecked()); });
  held.wait_started(1);
  const auto late = scheduler.report("alice", Clock::now() + milliseconds(50), immediate, unchecked());
  EXPECT_EQ(late->error.code(), Monitor::kScrapeTimeUpError);
  EXPECT_STREQ(late->error_class(), "timeout");
  // A run its deadline cut short: the thresholds' state for it.
  EXPECT_TRUE(late->deadline_passed);
  EXPECT_EQ(late->status(), Monitor::Status::kCritical);
  EXPECT_EQ(late->login, "alice");
  EXPECT_EQ(held.started(), 1);
  held.release();
  EXPECT_EQ(running.get()->service, "checked");
}

TEST(CheckSchedulerTest, AccountsRunSideBySideUpToTheBound) {
  Exporter::CheckScheduler scheduler(3);
  HeldCheck held;
  std::vector<std::future<std::shared_ptr<const Monitor::Report>>> scrapes;
  for (const char* account : {"a", "b", "c"})
    scrapes.push_back(std::async(std::launch::async, [&, account] {
      return scheduler.report(account, Clock::now() + seconds(60), held.check(), unchecked());
    }));
  held.wait_started(3);
  EXPECT_EQ(scheduler.checks_running(), 3u);
  held.release();
  for (auto& scrape : scrapes) EXPECT_FALSE(scrape.get()->error.failed());
}

}  // namespace
