// SPDX-License-Identifier: Apache-2.0
#include "monitor/Check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include "common/Error.h"
#include "common/Utf8.h"
#include "common/VisibleText.h"
#include "common/Widen.h"
#include "http/Endpoint.h"
#include "http/QuilApi.h"
#include "http/ServiceUrl.h"
#include "monitor/CaFile.h"
#include "monitor/CaughtError.h"
#include "monitor/Formats.h"
#include "monitor/Options.h"
#include "monitor/Password.h"
#include "monitor/Publish.h"
#include "network/ParallelProbe.h"
#include "platform/Files.h"
#include "platform/InterruptedStatus.h"
#include "platform/Interrupts.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"
#include "signin/SignIn.h"

#ifndef TARVIX_VERSION
#error "TARVIX_VERSION names the version -V prints"
#endif

namespace Monitor {

namespace {

using Clock = std::chrono::steady_clock;

// The exit status of a run that has no password, gets a bad command line or cannot deliver its
// report.
constexpr int kUnknown = static_cast<int>(Status::kUnknown);
// libcurl's timers may fire a little before the exact millisecond.
constexpr std::int64_t kDeadlineSlackMs = 100;

// The clock readings a run is measured and bounded by.
struct RunClock {
  // Wall-clock time, for the report only; it can jump when the system's clock is set, so durations
  // and the deadline use the steady clock.
  std::chrono::system_clock::time_point started;
  Clock::time_point began;
  Clock::time_point deadline;

  std::int64_t milliseconds_left() const {
    // Rounds up, so 0.2 ms left counts as 1. The result is 0 or negative once the deadline has
    // passed, and callers raise it to the smallest value they can use.
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  }

  // Sets all three readings together. A second call starts the run afresh, which monitor() uses
  // after a password prompt.
  void start(std::chrono::milliseconds limit) {
    started = std::chrono::system_clock::now();
    began = Clock::now();
    deadline = began + limit;
  }
};

// Nagios shows standard output alone: the one plugin line goes there too,
// unless standard output carries a report of another format.
void plugin_unknown(const Options& options, const std::string& text) {
  if (options.format == Format::kNagios || options.output) std::fputs(unknown_line(text).c_str(), stdout);
}

// The format itself may be what is wrong: the plugin line is written always.
int usage_error(const std::string& line) {
  std::fprintf(stderr, "tarvix-monitor: %s\n%s", line.c_str(), usage_text().c_str());
  std::fputs(unknown_line(line).c_str(), stdout);
  return kUnknown;
}

// Nothing is sent without a password or the trust asked for: neither may
// cost the account a failed sign-in.
int setup_problem(const Options& options, const char* what, const std::string& problem) {
  std::fprintf(stderr, "tarvix-monitor: %s\n", Common::visible_text(problem).c_str());
  plugin_unknown(options, std::string(what) + ": " + problem);
  return kUnknown;
}

std::string service_url(const Options& options) {
  return Quil::NormalizeServiceUrl(options.url ? *options.url : Common::narrow(SignIn::default_service_host()));
}

// A CA file given replaces the carried roots.
std::vector<Quil::Host> get_hosts(Report& report, const Options& options, const std::u16string& password,
                                  const std::string& ca_bundle, const RunClock& clock) {
  // The sign-in gets what is left of the run's time, at least a moment.
  Quil::TransferSettings settings;
  settings.time_limit_ms = std::max<std::int64_t>(clock.milliseconds_left(), 1);
  settings.connect_timeout_ms = options.connect_timeout.count();
  settings.verify_result_in_reason = true;
  settings.certificate_bundle = ca_bundle;
  settings.details = &report.signin;
  // Unlike tarvix, the monitor goes to the port the URL names.
  const Http::Endpoint service{report.service, Quil::ServiceUrlPort(report.service).value_or(SignIn::kServicePort)};
  SignIn::Session session({service, Common::decode_utf8(options.login), password}, settings);
  return session.hosts(Quil::PortNumbers::kAny);
}

void probe(Report& report, const Options& options, const RunClock& clock) {
  std::vector<Network::ProbeTarget> targets;
  targets.reserve(report.hosts.size());
  for (const HostReport& host : report.hosts)
    targets.push_back({host.listed.host, host.listed.port_text.empty() ? static_cast<std::int32_t>(host.listed.port)
                                                                       : Network::PortFromText(host.listed.port_text)});
  const Network::ProbeLimits limits{options.parallel, options.connect_timeout, clock.deadline};
  std::vector<Network::HostProbe> probes = Network::ProbeHosts(std::move(targets), limits);
  for (std::size_t i = 0; i < probes.size(); ++i) report.hosts[i].probe = std::move(probes[i]);
}

// Fills the report; an error that ends the run is kept in it.
void check(Report& report, const Options& options, const std::u16string& password, const std::string& ca_bundle,
           const RunClock& clock) {
  try {
    std::vector<Quil::Host> hosts = get_hosts(report, options, password, ca_bundle, clock);
    report.hosts.reserve(hosts.size());
    for (Quil::Host& host : hosts) report.hosts.push_back({std::move(host), {}});
    std::vector<Quil::Host>().swap(hosts);  // a million hosts' worth, before the probe
    probe(report, options, clock);
  } catch (...) {
    report.hosts.clear();
    report.error = caught_error();
    report.deadline_passed = clock.milliseconds_left() <= kDeadlineSlackMs;
  }
}

// Pieces are gathered into blocks of this size before they are written.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;

// The report goes to its file as it is rendered, block by block.
class FileSink : public Sink {
 public:
  explicit FileSink(const std::function<bool(std::string_view)>& put) : put_(put) {}
  ~FileSink() override { flush(); }
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;

  void write(std::string_view text) override {
    block_ += text;
    if (block_.size() >= kBlockBytes) flush();
  }

 private:
  void flush() {
    put_(block_);
    block_.clear();
  }

  const std::function<bool(std::string_view)>& put_;
  std::string block_;
};

class OutputSink : public Sink {
 public:
  void write(std::string_view text) override { std::fwrite(text.data(), 1, text.size(), stdout); }
};

void render(const Report& report, const Options& options, Sink& out) {
  switch (options.format) {
    case Format::kPrometheus: prometheus_output(report, out); break;
    case Format::kJson: json_output(report, out); break;
    case Format::kNagios: nagios_output(report, options.verbose, out); break;
  }
}

void cannot_write(const Options& options, const std::string& what) {
  std::fprintf(stderr, "tarvix-monitor: cannot write %s\n", Common::visible_text(what).c_str());
  plugin_unknown(options, "cannot write " + what);
}

// A collector reads the file at any moment: it is replaced whole. Neither
// output holds the rendered report whole beside the report.
bool deliver(const Report& report, const Options& options) {
  if (options.output) {
    const Platform::Replacement replaced = Platform::replace_file(
        options.output->c_str(), [&](const std::function<bool(std::string_view)>& put) {
          FileSink file(put);
          render(report, options, file);
        });
    if (replaced == Platform::Replacement::done) return true;
    if (replaced == Platform::Replacement::not_a_file) {
      cannot_write(options, *options.output + ": it exists and is not a regular file");
      return false;
    }
    const std::optional<std::string> reason = Platform::known_system_message(Platform::last_error());
    cannot_write(options, *options.output + (reason ? " (" + *reason + ")" : ""));
    return false;
  }
  OutputSink out;
  render(report, options, out);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fputs("tarvix-monitor: cannot write standard output\n", stderr);
  return false;
}

// Each attempt under way holds a descriptor: --parallel stays within what
// the open-file limit leaves.
Options within_open_file_limit(Options options) {
  const std::size_t allowed = Network::ParallelWithin(options.parallel, Platform::raise_open_file_limit());
  if (allowed < options.parallel) {
    std::fprintf(stderr, "tarvix-monitor: --parallel cut to %zu by the open-file limit\n", allowed);
    options.parallel = allowed;
  }
  return options;
}

int monitor(const Options& given) {
  const Options options = within_open_file_limit(given);
  RunClock clock;
  clock.start(options.timeout);
  const PasswordResult password = read_password(options.password_file, std::max<std::int64_t>(clock.milliseconds_left(), 0));
  if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();
  if (password.password.empty()) return setup_problem(options, "no password", password.problem);
  const CaFileResult ca = options.ca_file ? read_ca_file(*options.ca_file) : CaFileResult{};
  if (!ca.problem.empty()) return setup_problem(options, "CA file refused", ca.problem);
  if (password.prompted) clock.start(options.timeout);

  const Report report = check_account(options, password.password, ca.bundle, clock.deadline);
  if (Platform::pending_interrupt() != 0) return Platform::interrupted_status();
  if (!deliver(report, options)) return kUnknown;
  return static_cast<int>(report.status());
}

}  // namespace

Report unchecked_report(const Options& options) {
  Report report;
  report.thresholds = options.thresholds;
  report.certificate_days = options.certificate_days;
  report.login = options.login;
  report.service = service_url(options);
  report.started = report.ended = std::chrono::system_clock::now();
  return report;
}

Report check_account(const Options& options, const std::u16string& password, const std::string& ca_bundle,
                     Clock::time_point deadline) {
  const RunClock clock{std::chrono::system_clock::now(), Clock::now(), deadline};
  Report report = unchecked_report(options);
  report.started = clock.started;
  check(report, options, password, ca_bundle, clock);
  report.ended = std::chrono::system_clock::now();
  report.duration_seconds = std::chrono::duration<double>(Clock::now() - clock.began).count();
  return report;
}

int run(const std::vector<std::string>& arguments, Server serve) {
  const ParsedCommandLine parsed = parse_command_line(arguments);
  if (!parsed.error.empty()) return usage_error(parsed.error);
  if (parsed.options.help) {
    std::fputs(help_text().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::puts("tarvix-monitor " TARVIX_VERSION);
    return 0;
  }
  if (parsed.options.publish) return publish(*parsed.options.publish, *parsed.options.publish_to);
  return parsed.options.serve ? serve(parsed.options) : monitor(parsed.options);
}

}  // namespace Monitor
