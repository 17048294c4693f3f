// SPDX-License-Identifier: Apache-2.0
#include "exporter/Serve.h"

#include <algorithm>
#include <cstdio>

#include "common/VisibleText.h"
#include "exporter/Endpoints.h"
#include "exporter/HttpServer.h"
#include "exporter/ScrapeRules.h"
#include "exporter/WebConfig.h"
#include "monitor/Check.h"
#include "platform/InterruptedStatus.h"
#include "platform/Interrupts.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"
#include "platform/ServingSignals.h"
#include "platform/Sockets.h"
#include "platform/Waits.h"

namespace Exporter {

namespace {

// The exit status of every failed start, whether through refuse or returned directly.
constexpr int kUnknown = 3;
// How many connections the system may queue before the server accepts them.
constexpr int kBacklog = 128;
// Past the longest deadline, for the answers to leave.
constexpr std::chrono::seconds kStopMargin{2};

// Lines can carry text from options and account files, so they pass through visible_text and are
// printed as an argument, never as the format.
void say(const std::string& line) { std::fprintf(stderr, "tarvix-monitor: %s\n", Common::visible_text(line).c_str()); }

// Lets serve report a fault and leave in one statement.
int refuse(const std::string& line) {
  say(line);
  return kUnknown;
}

// Used at start and again on each SIGHUP. Problems with single accounts are printed and do not
// stop the others; callers must look at directory_read before they use the table.
AccountTable read_accounts(const Monitor::Options& options) {
  AccountTable table = load_accounts(options.accounts, Platform::environment_value("CREDENTIALS_DIRECTORY"));
  for (const std::string& problem : table.problems) say(problem);
  return table;
}

// Zero for a table without accounts.
std::chrono::milliseconds longest_timeout(const AccountTable& table) {
  std::chrono::milliseconds longest{0};
  for (const auto& [name, account] : table.accounts) longest = std::max(longest, account.options.timeout);
  return longest;
}

// Reads the accounts again on each SIGHUP until a stop signal; the longest
// --timeout of the accounts read.
std::chrono::milliseconds reload_until_stopped(const Monitor::Options& options, Endpoints& endpoints) {
  std::chrono::milliseconds longest{0};
  for (;;) {
    const Platform::ServingSignal signal = Platform::next_serving_signal(Platform::kNoTimeLimit);
    if (signal == Platform::ServingSignal::kStop) return longest;
    // The wait ended without a signal to act on, so wait again.
    if (signal == Platform::ServingSignal::kNone) continue;
    AccountTable reread = read_accounts(options);
    // When the directory cannot be read, the accounts already in use stay.
    if (!reread.directory_read) continue;
    // Keeps the maximum over all reads, because a scrape begun with an older table still has that
    // table's timeout: after 60 s and then 10 s, a stop must still allow for 60 s.
    longest = std::max(longest, longest_timeout(reread));
    // Has to come before the move below, which empties reread.
    say("read the accounts again: " + std::to_string(reread.accounts.size()) + " accounts");
    endpoints.replace_accounts(std::move(reread));
  }
}

// An IPv6 address gets its brackets back, so that "::1" with port 9934 reads "[::1]:9934" and not
// as a longer address.
std::string host_text(const ListenAddress& address) {
  return address.host.find(':') == std::string::npos ? address.host : "[" + address.host + "]";
}

}  // namespace

// Checks the settings, reads the accounts, opens the socket, starts the server on its own threads,
// and then uses this thread to wait for signals. options.serve must hold a value, since it is
// dereferenced unchecked.
int serve(const Monitor::Options& options) {
  Platform::install_serving_signal_handlers();
  // One that came before would cut every check's waits short: it ends the
  // run, as it ends any run.
  if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();
  std::string problem;
  const std::optional<ListenAddress> address = parse_listen_address(*options.serve, problem);
  if (!address) return refuse("--serve=" + *options.serve + ": " + problem);
  if (!Platform::is_numeric_address_text(address->host.c_str()))
    return refuse("--serve=" + *options.serve + ": the address must be numeric (127.0.0.1, [::1])");
  std::optional<WebConfig> web;
  if (options.web_config) {
    web = load_web_config(*options.web_config, problem);
    if (!web) return refuse("--web-config: " + problem);
  }
  // A web configuration that only names users does not count as TLS, so it does not allow a
  // non-loopback address.
  const bool tls = web && web->certificate_pem;
  if (!Platform::is_loopback_text(address->host.c_str()) && !tls)
    return refuse("listening on " + address->host +
                  ", which is not a loopback address, needs --web-config with tls_server_config");

  // Read before the socket is opened, so an unreadable directory ends the run before a client can
  // connect. A directory that reads but holds no usable account still lets the server start.
  AccountTable accounts = read_accounts(options);
  if (!accounts.directory_read) return kUnknown;
  const std::chrono::milliseconds longest_at_start = longest_timeout(accounts);

  const int listener = Platform::listen_on_numeric(address->host.c_str(), address->port, kBacklog);
  if (listener < 0) {
    // The system's error is fetched right after the failed call, before other calls can overwrite
    // it.
    const std::optional<std::string> reason = Platform::known_system_message(Platform::last_error());
    return refuse("cannot listen on " + host_text(*address) + ":" + std::to_string(address->port) +
                  (reason ? " (" + *reason + ")" : ""));
  }
  // Taken now because the next statement moves the accounts away; longest_at_start above was
  // worked out early for the same reason.
  const std::size_t count = accounts.accounts.size();
  // Without a web configuration the user map is empty, and Endpoints then lets everyone in.
  Endpoints endpoints(std::move(accounts), options.max_checks, web ? web->users : std::map<std::string, std::string>{},
                      [](const Account& account, std::chrono::steady_clock::time_point deadline) {
                        return Monitor::check_account(account.options, account.password, "", deadline);
                      });
  ServerSettings settings;
  if (tls) {
    settings.certificate_pem = web->certificate_pem;
    settings.key_pem = web->key_pem;
  }
  // The handler refers to endpoints, so endpoints is declared first: locals are destroyed in
  // reverse, and the server's threads have ended before endpoints goes.
  HttpServer server(listener, settings, [&endpoints](const HttpRequest& request) { return endpoints.answer(request); });
  if (!server.running()) return refuse(server.problem());
  say("serving " + std::to_string(count) + " accounts on " + (tls ? "https://" : "http://") + host_text(*address) +
      ":" + std::to_string(address->port));

  // Blocks until a stop signal. The accounts read at start count too, as their scrapes may still
  // be running.
  const std::chrono::milliseconds longest = std::max(longest_at_start, reload_until_stopped(options, endpoints));
  // Closing the listener first keeps new connections out while the running scrapes finish.
  server.stop_accepting();
  // With a longest timeout of 60 s this waits up to 62 s, and returns sooner once nothing is under
  // way. The status is 0 either way; the server's destructor then stops the library.
  server.wait_idle(longest + kStopMargin);
  return 0;
}

}  // namespace Exporter
