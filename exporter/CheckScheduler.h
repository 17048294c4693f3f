// SPDX-License-Identifier: Apache-2.0
#pragma once
// Who runs which check when scrapes come at once. A scrape of an account
// whose check is running waits for that check and shares its report: one
// sign-in per account at a time, however many scrapes wait. Checks of
// different accounts run side by side, at most max_checks at once; a scrape
// that finds no free slot waits for one until its deadline. A check runs on
// the thread of the scrape that started it.
//
// A scrape that ran no check of its own gets a report that ends in an
// error: Monitor::kCheckSlotsBusyError when no slot came free in time,
// Monitor::kScrapeTimeUpError when the running check was not over in time.
// Thread-safe.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "monitor/Report.h"

namespace Exporter {

class CheckScheduler {
 public:
  using Clock = std::chrono::steady_clock;
  using Check = std::function<Monitor::Report(Clock::time_point deadline)>;

  explicit CheckScheduler(std::size_t max_checks);

  // The report for a scrape of the account that must be over by deadline;
  // check runs the account's check when this scrape starts one, and
  // unchecked (its login, service and thresholds) is what a report without
  // a check is made from.
  std::shared_ptr<const Monitor::Report> report(const std::string& account, Clock::time_point deadline,
                                                const Check& check, const Monitor::Report& unchecked);

  std::size_t checks_running() const;

 private:
  struct Flight {
    std::shared_ptr<const Monitor::Report> report;  // set once the check is over
  };

  std::shared_ptr<const Monitor::Report> wait_for(const std::shared_ptr<Flight>& flight,
                                                  std::unique_lock<std::mutex>& lock, Clock::time_point deadline,
                                                  const Monitor::Report& unchecked);

  const std::size_t max_checks_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::shared_ptr<Flight>> running_;
};

}  // namespace Exporter
