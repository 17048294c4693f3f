// SPDX-License-Identifier: Apache-2.0
#include "network/ProbeOutcome.h"

#include "platform/Sockets.h"

namespace Network {

// Turns the outcome of an address or a host into the word reported for it. The address overload
// returns a string because a system error's name is looked up from system_error, which the other
// outcomes ignore.
std::string word(AddressOutcome outcome, int system_error) {
  switch (outcome) {
    case AddressOutcome::kOk: return "ok";
    case AddressOutcome::kRefused: return "refused";
    case AddressOutcome::kTimeout: return "timeout";
    case AddressOutcome::kUnreachable: return "unreachable";
    case AddressOutcome::kSystemError: return Platform::system_error_name(system_error);
    case AddressOutcome::kNotTried: break;
  }
  return "not-tried";
}

const char* word(HostOutcome outcome) {
  switch (outcome) {
    case HostOutcome::kOk: return "ok";
    case HostOutcome::kFailed: return "failed";
    case HostOutcome::kNotTried: return "not-tried";
    case HostOutcome::kUnresolved: return "unresolved";
    case HostOutcome::kTimeout: return "timeout";
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumeration.
    case HostOutcome::kInvalidPort: break;
  }
  return "invalid-port";
}

}  // namespace Network
