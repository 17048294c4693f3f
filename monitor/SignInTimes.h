// SPDX-License-Identifier: Apache-2.0
#pragma once
// The sign-in's transfer cut into the phases monitoring systems graph:
//   resolve     name lookup
//   connect     TCP connection
//   tls         TLS handshake
//   processing  from the request sent to the first byte of the answer
//   transfer    from the first byte to the last
// A phase is there only when the transfer reached both of its ends.

#include <cstdint>
#include <optional>
#include <vector>

#include "http/TransferDetails.h"

namespace Monitor {

enum class SignInPhase { kResolve, kConnect, kTls, kProcessing, kTransfer };

// "resolve", "connect", "tls", "processing", "transfer".
const char* phase_name(SignInPhase phase);

struct PhaseTime {
  SignInPhase phase;
  double seconds;
};

// The phases the transfer reached, in the order above.
std::vector<PhaseTime> sign_in_phases(const Http::TransferTimes& times);

// The whole transfer's seconds; absent when it never started.
std::optional<double> sign_in_seconds(const Http::TransferTimes& times);

}  // namespace Monitor
