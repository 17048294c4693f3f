// SPDX-License-Identifier: Apache-2.0
#pragma once
// What the exporter answers, by path:
//   GET /probe?account=NAME  that account's check, run now (or shared with
//       the one running), as the textfile's metric families;
//       400 without an account, 404 for an account it does not have;
//   GET /metrics             the exporter's own series;
//   GET /                    a short HTML page: the accounts and the last
//       result of each;
// 404 for any other path, 405 for a method other than GET and HEAD, and
// 401 for every request without the right user and password when the web
// configuration names users. Thread-safe: the server's threads call
// answer side by side.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "exporter/Accounts.h"
#include "exporter/CheckScheduler.h"
#include "exporter/HttpServer.h"
#include "monitor/Report.h"

namespace Exporter {

class Endpoints {
 public:
  using Check = std::function<Monitor::Report(const Account& account, std::chrono::steady_clock::time_point deadline)>;

  // users: name -> password hash; none: anyone may scrape.
  Endpoints(AccountTable accounts, std::size_t max_checks, std::map<std::string, std::string> users, Check check);

  HttpResponse answer(const HttpRequest& request);

  // The accounts from now on; checks under way end as they began.
  void replace_accounts(AccountTable accounts);

 private:
  struct AccountStatistics {
    std::uint64_t checks = 0;
    std::uint64_t checks_failed = 0;
    std::uint64_t scrapes = 0;
    double scrape_seconds = 0;
    std::shared_ptr<const Monitor::Report> last;
  };

  bool authorized(const HttpRequest& request) const;
  HttpResponse probe(const HttpRequest& request);
  HttpResponse own_metrics();
  HttpResponse front_page();
  std::shared_ptr<const AccountTable> accounts() const;

  const std::map<std::string, std::string> users_;
  const Check check_;
  CheckScheduler scheduler_;
  mutable std::mutex mutex_;
  std::shared_ptr<const AccountTable> accounts_;
  std::map<std::string, AccountStatistics> statistics_;
};

}  // namespace Exporter
