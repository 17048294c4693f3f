// SPDX-License-Identifier: Apache-2.0
#include "exporter/Endpoints.h"

#include <charconv>

#include "common/Utf8.h"
#include "exporter/ScrapeRules.h"
#include "monitor/Check.h"
#include "monitor/Formats.h"
#include "platform/PasswordHash.h"

#ifndef TARVIX_VERSION
#error "TARVIX_VERSION names the version build_info reports"
#endif

namespace Exporter {

namespace {

using Clock = std::chrono::steady_clock;

// Version 0.0.4 is Prometheus's text exposition format; both /probe and /metrics answer with this
// type.
constexpr const char* kMetricsType = "text/plain; version=0.0.4; charset=utf-8";

// Gathers the pieces that prometheus_output writes into one string, which becomes the response
// body.
struct StringSink : Monitor::Sink {
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

// Adds the closing newline itself, so callers pass the bare message.
HttpResponse text(unsigned status, const std::string& body) { return {status, "text/plain; charset=utf-8", body + "\n"}; }

// Both quote characters are escaped as well as the angle brackets, because the front page puts
// account names inside a double-quoted href and not only between tags.
std::string html(std::string_view bytes) {
  std::string escaped;
  for (const char c : Common::valid_utf8(bytes)) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default: escaped.push_back(c);
    }
  }
  return escaped;
}

// std::to_chars writes the shortest text that reads back as the same double, with a point whatever
// the locale: 0.25 gives "0.25". No double needs more than 24 characters in this form, so 32 bytes
// suffice and the error code goes unread.
std::string number(double value) {
  char buffer[32];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Writes the HELP and TYPE lines, which have to come before the family's samples; callers append
// those right after. The help text goes in unescaped, so it must hold no backslash or line break.
void family(std::string& out, const char* name, const char* type, const char* help) {
  out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

// Account names are [A-Za-z0-9_.-]+: nothing in them needs a label escape.
std::string account_label(const std::string& name) { return "{account=\"" + name + "\"}"; }

// An error takes precedence over the host counts: a failed report gives its error class, any other
// gives something like "2 of 5 hosts failed" after the status word. Null stands for an account
// that has had no scrape yet.
std::string last_result(const Monitor::Report* report) {
  if (report == nullptr) return "not checked yet";
  const std::string status = Monitor::status_word(report->status());
  if (report->error.failed()) return status + ": " + Monitor::word(report->error_class());
  return status + ": " + std::to_string(report->hosts_failed()) +
         " of " + std::to_string(report->hosts.size()) + " hosts failed";
}

// Uses the system clock because the report's end is a time on that clock, unlike the steady clock
// of the deadlines. The cast cuts off fractions, so 59.9 seconds reads "59 s ago"; no report
// leaves the table cell empty.
std::string seconds_ago(const Monitor::Report* report) {
  if (report == nullptr) return "";
  const auto age = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now() - report->ended);
  return std::to_string(age.count()) + " s ago";
}

}  // namespace

Endpoints::Endpoints(AccountTable accounts, std::size_t max_checks, std::map<std::string, std::string> users,
                   Check check)
    : users_(std::move(users)),
      check_(std::move(check)),
      scheduler_(max_checks),
      accounts_(std::make_shared<const AccountTable>(std::move(accounts))) {}

// The new table is built before the lock is taken, so scrapes wait only for a pointer swap. Tables
// are never changed in place: a scrape holding the old one goes on reading it. The statistics
// stay, so an account's counters carry on across a reload.
void Endpoints::replace_accounts(AccountTable accounts) {
  auto replacement = std::make_shared<const AccountTable>(std::move(accounts));
  const std::lock_guard<std::mutex> lock(mutex_);
  accounts_ = std::move(replacement);
}

// Hands out a shared snapshot. It locks mutex_ itself, which is not recursive, so callers must
// fetch the table before they take that lock.
std::shared_ptr<const AccountTable> Endpoints::accounts() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return accounts_;
}

bool Endpoints::authorized(const HttpRequest& request) const {
  // Besides letting everyone in, this return guarantees that users_.begin() below points at a real
  // entry.
  if (users_.empty()) return true;
  if (!request.user) return false;
  const auto user = users_.find(*request.user);
  // An unknown user costs a hash too, so that the time of the answer does
  // not tell which users exist.
  const bool matches = Platform::password_matches_hash(
      request.password, user != users_.end() ? user->second : users_.begin()->second);
  // The second condition is essential: an unknown user was compared with the first user's hash, so
  // giving that user's password under an invented name would otherwise match.
  return matches && user != users_.end();
}

// The user is checked before method and path, so a request without valid credentials gets the same
// 401 whatever it asks for. HEAD takes the same route as GET, and /probe runs a check for it too.
HttpResponse Endpoints::answer(const HttpRequest& request) {
  if (!authorized(request)) {
    HttpResponse refused = text(401, "unauthorized");
    refused.ask_for_credentials = true;
    return refused;
  }
  if (request.method != "GET" && request.method != "HEAD") return text(405, "only GET and HEAD");
  if (request.path == "/probe") return probe(request);
  if (request.path == "/metrics") return own_metrics();
  if (request.path == "/") return front_page();
  return text(404, "not found");
}

// Looks up the account, works out a deadline, lets the scheduler run or share a check, books the
// scrape and renders the report. It blocks the calling thread until the scheduler returns.
HttpResponse Endpoints::probe(const HttpRequest& request) {
  const auto named = request.arguments.find("account");
  if (named == request.arguments.end() || named->second.empty()) return text(400, "the account parameter is missing");
  const std::string& name = named->second;
  // This snapshot keeps the table alive for the whole scrape. The account reference below points
  // into it, and a reload may replace accounts_ while the check runs.
  const std::shared_ptr<const AccountTable> table = accounts();
  // A malformed name is never looked up and gets the same 404 as an unknown one.
  const auto found = valid_account_name(name) ? table->accounts.find(name) : table->accounts.end();
  if (found == table->accounts.end()) return text(404, "no such account");
  const Account& account = found->second;

  // The name is in lower case because the server stores all header names that way.
  const auto header = request.headers.find("x-prometheus-scrape-timeout-seconds");
  const Clock::time_point began = Clock::now();
  // With a header of "10" and an account timeout of 60 s, the deadline is 9.5 s after began;
  // without a header it is the full 60 s.
  const Clock::time_point deadline =
      began + scrape_time(header == request.headers.end() ? std::nullopt : std::optional(header->second),
                          account.options.timeout);
  // Counts the check where it runs, so three scrapes sharing one check add one to checks and three
  // to scrapes. It captures by reference, which holds because the check runs on this thread while
  // probe is still waiting.
  const auto check = [&](Clock::time_point check_deadline) {
    Monitor::Report report = check_(account, check_deadline);
    const std::lock_guard<std::mutex> lock(mutex_);
    AccountStatistics& statistics = statistics_[name];
    ++statistics.checks;
    if (report.error.failed()) ++statistics.checks_failed;
    return report;
  };
  // mutex_ must not be held here: the check locks it to count itself, and other scrapes would be
  // stuck for as long as the check takes.
  const std::shared_ptr<const Monitor::Report> report =
      scheduler_.report(name, deadline, check, Monitor::unchecked_report(account.options));
  {
    // Every scrape is booked, including one that shared a check or found no slot. The report of
    // the latter becomes the account's last result too.
    const std::lock_guard<std::mutex> lock(mutex_);
    AccountStatistics& statistics = statistics_[name];
    ++statistics.scrapes;
    statistics.scrape_seconds += std::chrono::duration<double>(Clock::now() - began).count();
    statistics.last = report;
  }
  // Rendering happens after the lock is released; the report is const and kept alive by the shared
  // pointer.
  StringSink metrics;
  Monitor::prometheus_output(*report, metrics);
  // A failed check is still answered with 200, since the error is part of the report that the
  // metrics are made from.
  return {200, kMetricsType, std::move(metrics.text)};
}

HttpResponse Endpoints::own_metrics() {
  std::string out;
  family(out, "tarvix_exporter_build_info", "gauge", "The exporter's version.");
  out += "tarvix_exporter_build_info{version=\"" TARVIX_VERSION "\"} 1\n";
  // Fetched before the lock below, because accounts() takes the same mutex.
  const std::shared_ptr<const AccountTable> table = accounts();
  family(out, "tarvix_exporter_accounts", "gauge", "Accounts read from the accounts directory.");
  out += "tarvix_exporter_accounts " + std::to_string(table->accounts.size()) + "\n";
  family(out, "tarvix_exporter_accounts_left_out", "gauge", "Accounts whose settings or password could not be used.");
  out += "tarvix_exporter_accounts_left_out " + std::to_string(table->problems.size()) + "\n";
  family(out, "tarvix_exporter_checks_in_flight", "gauge", "Checks running now.");
  out += "tarvix_exporter_checks_in_flight " + std::to_string(scheduler_.checks_running()) + "\n";
  // One lock spans all the per-account families, so their numbers belong to the same moment.
  const std::lock_guard<std::mutex> lock(mutex_);
  family(out, "tarvix_exporter_checks_total", "counter", "Checks run, by account.");
  // These loops go over statistics_, not the table: an account appears after its first probe and
  // stays listed when a reload drops it.
  for (const auto& [name, statistics] : statistics_)
    out += "tarvix_exporter_checks_total" + account_label(name) + " " + std::to_string(statistics.checks) + "\n";
  family(out, "tarvix_exporter_checks_failed_total", "counter",
         "Checks that ended in an error (tarvix_up 0), by account.");
  for (const auto& [name, statistics] : statistics_)
    out += "tarvix_exporter_checks_failed_total" + account_label(name) + " " +
           std::to_string(statistics.checks_failed) + "\n";
  // A summary without quantiles: just _sum and _count, whose rates divided give the mean scrape
  // time.
  family(out, "tarvix_exporter_scrape_duration_seconds", "summary", "Time the probe scrapes took, by account.");
  for (const auto& [name, statistics] : statistics_) {
    out += "tarvix_exporter_scrape_duration_seconds_sum" + account_label(name) + " " +
           number(statistics.scrape_seconds) + "\n";
    out += "tarvix_exporter_scrape_duration_seconds_count" + account_label(name) + " " +
           std::to_string(statistics.scrapes) + "\n";
  }
  return {200, kMetricsType, out};
}

HttpResponse Endpoints::front_page() {
  const std::shared_ptr<const AccountTable> table = accounts();
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>tarvix-monitor exporter</title></head><body>\n"
      "<h1>tarvix-monitor exporter</h1>\n<p><a href=\"/metrics\">The exporter's own metrics</a></p>\n"
      "<table>\n<tr><th>Account</th><th>Login</th><th>Last result</th><th>Ended</th></tr>\n";
  // Held until the page is done, because last is a plain pointer into a report that a finishing
  // scrape could otherwise replace and free.
  const std::lock_guard<std::mutex> lock(mutex_);
  // Goes by the table, so accounts never probed are listed too and dropped ones vanish, although
  // their statistics remain.
  for (const auto& [name, account] : table->accounts) {
    const auto statistics = statistics_.find(name);
    const Monitor::Report* last = statistics == statistics_.end() ? nullptr : statistics->second.last.get();
    page += "<tr><td><a href=\"/probe?account=" + html(name) + "\">" + html(name) + "</a></td><td>" +
            html(account.options.login) + "</td><td>" + html(last_result(last)) + "</td><td>" +
            html(seconds_ago(last)) + "</td></tr>\n";
  }
  page += "</table>\n";
  if (!table->problems.empty()) {
    page += "<h2>Left out</h2>\n<ul>\n";
    for (const std::string& problem : table->problems) page += "<li>" + html(problem) + "</li>\n";
    page += "</ul>\n";
  }
  page += "</body></html>\n";
  return {200, "text/html; charset=utf-8", page};
}

}  // namespace Exporter
