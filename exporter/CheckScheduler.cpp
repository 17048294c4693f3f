// SPDX-License-Identifier: Apache-2.0
#include "exporter/CheckScheduler.h"

#include "common/SiteTag.h"
#include "monitor/ErrorClass.h"

namespace Exporter {

namespace {

constexpr std::uint32_t kUnit = 0x0A000010;

// deadline_passed: the scrape's time ran out, which the thresholds' state
// for a cut run then reports.
std::shared_ptr<const Monitor::Report> without_check(const Monitor::Report& unchecked, std::uint32_t site,
                                                     std::uint32_t code, const char* text, bool deadline_passed) {
  auto report = std::make_shared<Monitor::Report>(unchecked);
  report->started = report->ended = std::chrono::system_clock::now();
  report->error = Common::Error(Common::site_tag(kUnit, site), code, text);
  report->deadline_passed = deadline_passed;
  return report;
}

}  // namespace

CheckScheduler::CheckScheduler(std::size_t max_checks) : max_checks_(max_checks) {}

std::shared_ptr<const Monitor::Report> CheckScheduler::report(const std::string& account,
                                                              Clock::time_point deadline, const Check& check,
                                                              const Monitor::Report& unchecked) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (const auto found = running_.find(account); found != running_.end()) {
      const std::shared_ptr<Flight> flight = found->second;
      return wait_for(flight, lock, deadline, unchecked);
    }
    if (running_.size() < max_checks_) break;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && running_.size() >= max_checks_ &&
        running_.find(account) == running_.end())
      return without_check(unchecked, 1, Monitor::kCheckSlotsBusyError,
                           "every check slot stayed taken within the scrape's time", false);
  }
  const auto flight = std::make_shared<Flight>();
  running_.emplace(account, flight);
  lock.unlock();
  std::shared_ptr<const Monitor::Report> report;
  try {
    report = std::make_shared<const Monitor::Report>(check(deadline));
  } catch (...) {
    lock.lock();
    running_.erase(account);
    changed_.notify_all();
    throw;
  }
  lock.lock();
  flight->report = report;
  running_.erase(account);
  changed_.notify_all();
  return report;
}

std::shared_ptr<const Monitor::Report> CheckScheduler::wait_for(const std::shared_ptr<Flight>& flight,
                                                                std::unique_lock<std::mutex>& lock,
                                                                Clock::time_point deadline,
                                                                const Monitor::Report& unchecked) {
  if (!changed_.wait_until(lock, deadline, [&] { return flight->report != nullptr; }))
    return without_check(unchecked, 2, Monitor::kScrapeTimeUpError,
                         "the scrape's time ran out while the account's check ran", true);
  return flight->report;
}

std::size_t CheckScheduler::checks_running() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return running_.size();
}

}  // namespace Exporter

