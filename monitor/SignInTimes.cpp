// SPDX-License-Identifier: Apache-2.0
#include "monitor/SignInTimes.h"

#include <algorithm>

namespace Monitor {

const char* phase_name(SignInPhase phase) {
  switch (phase) {
    case SignInPhase::kResolve: return "resolve";
    case SignInPhase::kConnect: return "connect";
    case SignInPhase::kTls: return "tls";
    case SignInPhase::kProcessing: return "processing";
    case SignInPhase::kTransfer: break;
  }
  return "transfer";
}

std::vector<PhaseTime> sign_in_phases(const Http::TransferTimes& times) {
  std::vector<PhaseTime> phases;
  // Differences of whole microseconds, so that no rounding of the marks
  // shows in the phases; never below 0, whatever libcurl's clock did.
  const auto add = [&](SignInPhase phase, std::optional<std::int64_t> begin, std::optional<std::int64_t> end) {
    if (begin && end) phases.push_back({phase, static_cast<double>(std::max<std::int64_t>(*end - *begin, 0)) / 1e6});
  };
  // A connection made means the lookup ended, even one libcurl timed at 0.
  const std::optional<std::int64_t> resolved =
      times.resolved || !times.connected ? times.resolved : std::optional<std::int64_t>(0);
  add(SignInPhase::kResolve, 0, resolved);
  add(SignInPhase::kConnect, resolved, times.connected);
  add(SignInPhase::kTls, times.connected, times.tlsDone);
  // Without TLS the request goes out once connected.
  add(SignInPhase::kProcessing, times.tlsDone ? times.tlsDone : times.connected, times.firstByte);
  add(SignInPhase::kTransfer, times.firstByte, times.total);
  return phases;
}

std::optional<double> sign_in_seconds(const Http::TransferTimes& times) {
  if (!times.total) return std::nullopt;
  return static_cast<double>(*times.total) / 1e6;
}

}  // namespace Monitor
