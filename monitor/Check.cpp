// SPDX-License-Identifier: Apache-2.0
#include "monitor/Check.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "app/SignIn.h"
#include "common/Error.h"
#include "common/SiteTag.h"
#include "common/Utf8.h"
#include "common/VisibleText.h"
#include "common/Widen.h"
#include "http/Credentials.h"
#include "http/Endpoint.h"
#include "http/QuilApi.h"
#include "http/ServiceUrl.h"
#include "monitor/Formats.h"
#include "monitor/Options.h"
#include "monitor/Password.h"
#include "monitor/Publish.h"
#include "platform/Files.h"
#include "platform/Interrupts.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"
#include "resources/TempResources.h"
#include "textformat/catalog/Messages.h"

#ifndef TARVIX_VERSION
#error "TARVIX_VERSION names the version -V prints"
#endif

namespace Monitor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kUnit = 0x0A000002;
constexpr std::uint32_t kInternalError = 0x624E20;
constexpr int kUnknown = static_cast<int>(Status::kUnknown);
// libcurl's timers may fire a little before the exact millisecond.
constexpr std::int64_t kDeadlineSlackMs = 100;

// The clock readings a run is measured and bounded by.
struct RunClock {
  std::chrono::system_clock::time_point started;
  Clock::time_point began;
  Clock::time_point deadline;

  std::int64_t milliseconds_left() const {
    return std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  }

  void start(std::chrono::milliseconds limit) {
    started = std::chrono::system_clock::now();
    began = Clock::now();
    deadline = began + limit;
  }
};

int usage_error(const std::string& line) {
  std::fprintf(stderr, "tarvix-monitor: %s\n%s", line.c_str(), usage_text().c_str());
  return kUnknown;
}

// Nothing is sent without a password: a missing secret must not cost the
// account a failed sign-in.
int password_problem(const Options& options, const std::string& problem) {
  std::fprintf(stderr, "tarvix-monitor: %s\n", Common::visible_text(problem).c_str());
  if (options.format == Format::kNagios) std::printf("TARVIX UNKNOWN - no password: %s\n", plugin_text(problem).c_str());
  return kUnknown;
}

std::string service_url(const Options& options) {
  return Quil::NormalizeServiceUrl(options.url ? *options.url : Common::narrow(App::default_service_host()));
}

std::vector<Quil::Host> get_hosts(const std::string& url, const Options& options, const std::u16string& password,
                                  const RunClock& clock) {
  VerereruroZezediduv::TempResources certificates;
  App::extract_certificates(certificates);
  const Http::Endpoint endpoint{url, App::kServicePort};
  const Http::Credentials credentials{App::trim_login(Common::decode_utf8(options.login)), password};
  // The sign-in gets what is left of the run's time, at least a moment.
  const std::int64_t left = std::max<std::int64_t>(clock.milliseconds_left(), 1);
  Quil::QuilApi client(endpoint, credentials, Common::narrow(certificates.held_directory()), left);
  return client.GetHosts();
}

void probe(Report& report, const Options& options, const RunClock& clock) {
  std::vector<Network::ProbeTarget> targets;
  for (const HostReport& host : report.hosts)
    targets.push_back({host.host.host, static_cast<std::int32_t>(host.host.port)});
  const Network::ProbeLimits limits{options.parallel, options.connect_timeout, clock.deadline};
  std::vector<Network::HostProbe> probes = Network::ProbeHosts(targets, limits);
  for (std::size_t i = 0; i < probes.size(); ++i) report.hosts[i].probe = std::move(probes[i]);
}

// Fills the report; an error that ends the run is kept in it.
void check(Report& report, const Options& options, const std::u16string& password, const RunClock& clock) {
  try {
    for (Quil::Host& host : get_hosts(report.service, options, password, clock)) report.hosts.push_back({std::move(host), {}});
  } catch (const Common::Error& error) {
    report.error = error;
    report.deadline_passed = clock.milliseconds_left() <= kDeadlineSlackMs;
    return;
  } catch (const std::bad_alloc&) {
    report.error = Common::Error::out_of_memory();
    return;
  } catch (...) {
    report.error = Common::Error(Common::site_tag(kUnit, 1), kInternalError, TextFormat::Msg::kInternalError.text());
    return;
  }
  probe(report, options, clock);
}

std::string render(const Report& report, const Options& options) {
  switch (options.format) {
    case Format::kPrometheus: return prometheus_output(report);
    case Format::kJson: return json_output(report);
    case Format::kNagios: break;
  }
  return nagios_output(report, options.verbose);
}

// A collector reads the file at any moment: it is replaced whole.
bool deliver(const std::string& text, const Options& options) {
  if (options.output) {
    const Platform::Replacement replaced = Platform::replace_file(options.output->c_str(), text);
    if (replaced == Platform::Replacement::done) return true;
    if (replaced == Platform::Replacement::not_a_file) {
      std::fprintf(stderr, "tarvix-monitor: cannot write %s: it exists and is not a regular file\n",
                   Common::visible_text(*options.output).c_str());
      return false;
    }
    const std::optional<std::string> reason = Platform::known_system_message(Platform::last_error());
    std::fprintf(stderr, "tarvix-monitor: cannot write %s%s\n", Common::visible_text(*options.output).c_str(),
                 reason ? (" (" + *reason + ")").c_str() : "");
    return false;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  std::fputs("tarvix-monitor: cannot write standard output\n", stderr);
  return false;
}

int interrupted_status() { return 128 + Platform::pending_interrupt(); }

int monitor(const Options& options) {
  RunClock clock;
  clock.start(options.timeout);
  const PasswordResult password = read_password(options.password_file, std::max<std::int64_t>(clock.milliseconds_left(), 0));
  if (Platform::pending_interrupt() != 0) return interrupted_status();
  if (password.password.empty()) return password_problem(options, password.problem);
  if (password.prompted) clock.start(options.timeout);

  Report report;
  report.thresholds = options.thresholds;
  report.started = clock.started;
  report.service = service_url(options);
  check(report, options, password.password, clock);
  if (Platform::pending_interrupt() != 0) return interrupted_status();
  report.ended = std::chrono::system_clock::now();
  report.duration_seconds = std::chrono::duration<double>(Clock::now() - clock.began).count();
  if (!deliver(render(report, options), options)) return kUnknown;
  return static_cast<int>(report.status());
}

}  // namespace

int run(const std::vector<std::string>& arguments) {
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
  return monitor(parsed.options);
}

}  // namespace Monitor
