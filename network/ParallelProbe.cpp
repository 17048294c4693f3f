// SPDX-License-Identifier: Apache-2.0
#include "network/ParallelProbe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "network/SocketAddress.h"
#include "platform/AddressLookups.h"
#include "platform/Interrupts.h"
#include "platform/Process.h"
#include "platform/Sockets.h"
#include "platform/Waits.h"

namespace Network {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kUnit = 0x4E000001;

// One address of one host, in the resolver's order: where its result goes
// (the host's slot for it) and what to connect to. A list of a million hosts
// holds as many, so it keeps no more than that.
struct Attempt {
  std::uint32_t host;
  std::uint32_t slot;
  SocketAddress address;
};

// Holds an index and not a reference to the attempt, because attempts_ grows while connections are
// under way and may move its elements.
struct Connecting {
  std::size_t attempt;
  Platform::SocketHandle socket;
  Clock::time_point started;
  Clock::time_point gives_up;
};

// The latest time point is no time limit at all.
std::int64_t wait_ms(Clock::time_point until) {
  if (until == Clock::time_point::max()) return Platform::kNoTimeLimit;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return std::max<std::int64_t>(left, 0);
}

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

std::string address_text(const SocketAddress& address) {
  char text[kAddressTextSize] = {};
  ToText(address, text, sizeof text, false);
  return text;
}

AddressOutcome failure_outcome(int error) {
  switch (Platform::connect_failure(error)) {
    case Platform::ConnectFailure::kRefused: return AddressOutcome::kRefused;
    case Platform::ConnectFailure::kTimedOut: return AddressOutcome::kTimeout;
    case Platform::ConnectFailure::kUnreachable: return AddressOutcome::kUnreachable;
    case Platform::ConnectFailure::kOther: break;
  }
  return AddressOutcome::kSystemError;
}

[[noreturn]] void raise_no_descriptor(int error) {
  Common::Error failure(Common::site_tag(kUnit, 1), kNoDescriptorError,
                        "No descriptor is free for a connection attempt");
  failure.attach_system_code(static_cast<std::uint32_t>(error));
  throw failure;
}

void close_connection(Platform::SocketHandle socket) {
  Platform::shutdown_send(socket);
  Platform::close_socket(socket);
}

class Prober {
 public:
  Prober(std::vector<ProbeTarget> targets, const ProbeLimits& limits)
      : limits_(limits), hosts_(outcomes_before_lookup(targets)), lookups_(requests(std::move(targets))) {}

  std::vector<HostProbe> run() {
    // Waiting comes before giving up, so a connection found ready in the same round as its time
    // limit still counts with its real outcome.
    while (!finished() && Clock::now() < limits_.deadline && Platform::pending_interrupt() == 0) {
      start_attempts();
      wait();
      collect_lookups();
      give_up_late_attempts(Clock::now());
    }
    cut_short();
    return results();
  }

 private:
  // What a host is until its look-up ends: a port past the highest would
  // lose its high bits and check another port than the one reported.
  static std::vector<HostProbe> outcomes_before_lookup(const std::vector<ProbeTarget>& targets) {
    std::vector<HostProbe> hosts(targets.size(), HostProbe{HostOutcome::kTimeout, {}});
    for (std::size_t i = 0; i < targets.size(); ++i)
      if (!ValidPort(targets[i].port)) hosts[i].outcome = HostOutcome::kInvalidPort;
    return hosts;
  }

  // A name with a NUL inside would be looked up only up to the NUL, checking
  // another host than the one reported: such a target, and one with an
  // invalid port, is given an empty name, which is not looked up.
  static std::vector<Platform::LookupRequest> requests(std::vector<ProbeTarget>&& given) {
    std::vector<ProbeTarget> targets = std::move(given);
    std::vector<Platform::LookupRequest> requests;
    requests.reserve(targets.size());
    for (ProbeTarget& target : targets) {
      const bool usable = target.host.find('\0') == std::string::npos && ValidPort(target.port);
      requests.push_back({usable ? std::move(target.host) : std::string(), target.port});
    }
    return requests;
  }

  // Pending look-ups count as unfinished work because they can still add attempts.
  bool finished() const { return lookups_.pending() == 0 && next_ == attempts_.size() && connecting_.empty(); }

  bool lookups_under_way() const { return lookups_.pending() != 0 && lookups_.descriptor() >= 0; }

  // An attempt without a descriptor waits for one that is under way to end
  // (a resolver's socket, too) and starts again; with none under way it
  // ends the probe or fails, as the limits say.
  void start_attempts() {
    while (connecting_.size() < std::max<std::size_t>(limits_.parallel, 1) && next_ < attempts_.size()) {
      const int shortage = start(next_);
      if (shortage != 0) {
        if (!connecting_.empty() || lookups_under_way()) return;
        if (!limits_.shortage_fails_attempt) raise_no_descriptor(shortage);
        failed(attempts_[next_], shortage, Clock::now());
      }
      ++next_;
    }
  }

  // The system's code when no descriptor was free and nothing was started,
  // else 0.
  int start(std::size_t index) {
    Attempt& attempt = attempts_[index];
    const Clock::time_point started = Clock::now();
    const Platform::SocketHandle socket =
        Platform::create_socket(Platform::address_family(attempt.address.address.data()), kStreamType, 0);
    if (socket == Platform::kInvalidSocketHandle && Platform::out_of_descriptors(Platform::last_error()))
      return Platform::last_error();
    if (socket == Platform::kInvalidSocketHandle || !Platform::set_nonblocking(socket, true)) {
      const int error = Platform::last_error();
      if (socket != Platform::kInvalidSocketHandle) Platform::close_socket(socket);
      failed(attempt, error, started);
      return 0;
    }
    const auto length = static_cast<std::uint32_t>(attempt.address.length);
    switch (Platform::start_connect(socket, attempt.address.address.data(), length)) {
      case Platform::ConnectStart::kConnected:
        close_connection(socket);
        end(attempt, AddressOutcome::kOk, started);
        return 0;
      case Platform::ConnectStart::kFailed: {
        const int error = Platform::last_error();
        Platform::close_socket(socket);
        failed(attempt, error, started);
        return 0;
      }
      case Platform::ConnectStart::kInProgress:
      case Platform::ConnectStart::kInterrupted:  // the attempt goes on
        connecting_.push_back({index, socket, started, std::min(started + limits_.connect_timeout, limits_.deadline)});
        return 0;
    }
    return 0;
  }

  AddressProbe& result_of(const Attempt& attempt) { return hosts_[attempt.host].addresses[attempt.slot]; }

  void end(const Attempt& attempt, AddressOutcome outcome, Clock::time_point started, int system_error = 0) {
    AddressProbe& result = result_of(attempt);
    result.outcome = outcome;
    result.system_error = system_error;
    result.connect_seconds = seconds_between(started, Clock::now());
  }

  void failed(const Attempt& attempt, int error, Clock::time_point started) {
    end(attempt, failure_outcome(error), started, error);
  }

  // Returns at once when nothing is under way: the attempts just started may
  // all have ended at once, and the next round starts the rest. Look-ups
  // without a pipe to tell their end never started and are collected at once.
  void wait() {
    const bool lookups_busy = lookups_under_way();
    if (connecting_.empty() && !lookups_busy) return;
    std::vector<Platform::WaitEntry> entries;
    Clock::time_point until = limits_.deadline;
    for (const Connecting& connecting : connecting_) {
      entries.push_back({connecting.socket, Platform::Direction::kWrite});
      until = std::min(until, connecting.gives_up);
    }
    if (lookups_busy) entries.push_back({lookups_.descriptor(), Platform::Direction::kRead});
    if (Platform::wait_until_any_ready(entries, wait_ms(until)) != Platform::Readiness::kReady)
      return;
    std::vector<Connecting> still;
    for (std::size_t i = 0; i < connecting_.size(); ++i) {
      if (!entries[i].ready) {
        still.push_back(connecting_[i]);
        continue;
      }
      const int error = Platform::connect_error(connecting_[i].socket);
      close_connection(connecting_[i].socket);
      const Attempt& attempt = attempts_[connecting_[i].attempt];
      if (error == 0) {
        end(attempt, AddressOutcome::kOk, connecting_[i].started);
      } else {
        failed(attempt, error, connecting_[i].started);
      }
    }
    connecting_ = std::move(still);
  }

  void collect_lookups() {
    lookups_.collect([this](std::size_t host, bool resolved, const std::vector<Platform::AddressBytes>& addresses) {
      if (hosts_[host].outcome == HostOutcome::kInvalidPort) return;
      const bool usable = resolved && !addresses.empty();
      hosts_[host].outcome = usable ? HostOutcome::kOk : HostOutcome::kUnresolved;
      if (!usable) return;
      std::vector<AddressProbe>& results = hosts_[host].addresses;
      results.reserve(addresses.size());
      for (const Platform::AddressBytes& bytes : addresses) {
        Attempt attempt{static_cast<std::uint32_t>(host), static_cast<std::uint32_t>(results.size()), {}};
        if (!StoreAddress(bytes, attempt.address)) continue;
        results.push_back({address_text(attempt.address), AddressOutcome::kNotTried, 0, {}});
        attempts_.push_back(attempt);
      }
    });
  }

  void give_up_late_attempts(Clock::time_point now) {
    std::erase_if(connecting_, [&](const Connecting& connecting) {
      if (now < connecting.gives_up) return false;
      Platform::close_socket(connecting.socket);
      end(attempts_[connecting.attempt], AddressOutcome::kTimeout, connecting.started);
      return true;
    });
  }

  // What the deadline or an interrupt left unfinished.
  void cut_short() {
    give_up_late_attempts(Clock::time_point::max());
    for (; next_ < attempts_.size(); ++next_) result_of(attempts_[next_]).outcome = AddressOutcome::kNotTried;
  }

  std::vector<HostProbe> results() {
    std::deque<Attempt>().swap(attempts_);
    for (HostProbe& host : hosts_) settle(host);
    return std::move(hosts_);
  }

  static void settle(HostProbe& host) {
    std::vector<AddressProbe>& addresses = host.addresses;
    if (addresses.size() > 1) {
      std::stable_sort(addresses.begin(), addresses.end(),
                       [](const AddressProbe& a, const AddressProbe& b) { return a.address < b.address; });
      // Of addresses with one text, the last in the resolver's order counts.
      const auto later_of_one_text = [](const AddressProbe& a, const AddressProbe& b) { return a.address == b.address; };
      std::reverse(addresses.begin(), addresses.end());
      addresses.erase(std::unique(addresses.begin(), addresses.end(), later_of_one_text), addresses.end());
      std::reverse(addresses.begin(), addresses.end());
    }
    for (const AddressProbe& probe : addresses) {
      switch (probe.outcome) {
        case AddressOutcome::kOk: break;
        case AddressOutcome::kNotTried:
          if (host.outcome == HostOutcome::kOk) host.outcome = HostOutcome::kNotTried;
          break;
        case AddressOutcome::kRefused:
        case AddressOutcome::kTimeout:
        case AddressOutcome::kUnreachable:
        case AddressOutcome::kSystemError: host.outcome = HostOutcome::kFailed; break;
      }
    }
  }

  ProbeLimits limits_;
  std::vector<HostProbe> hosts_;
  Platform::AddressLookups lookups_;
  std::deque<Attempt> attempts_;
  std::size_t next_ = 0;  // the first attempt not started
  std::vector<Connecting> connecting_;
};

}  // namespace

std::int32_t PortFromText(std::string_view text) {
  double value = 0;
  const char* const end = text.data() + text.size();
  const auto [stop, fault] = std::from_chars(text.data(), end, value);
  if (fault != std::errc() || stop != end || !(value >= 0 && value <= kHighestPort) || std::floor(value) != value)
    return -1;
  return static_cast<std::int32_t>(value);
}

std::size_t ParallelWithin(std::size_t parallel, std::uint64_t open_file_limit) {
  const std::uint64_t room =
      open_file_limit > kDescriptorsBesidesAttempts ? open_file_limit - kDescriptorsBesidesAttempts : 1;
  return static_cast<std::size_t>(std::max<std::uint64_t>(std::min<std::uint64_t>(parallel, room), 1));
}

std::vector<HostProbe> ProbeHosts(std::vector<ProbeTarget> targets, const ProbeLimits& limits) {
  if (!StartSockets()) return std::vector<HostProbe>(targets.size(), HostProbe{HostOutcome::kUnresolved, {}});
  return Prober(std::move(targets), limits).run();
}

}  // namespace Network
