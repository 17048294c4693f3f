// SPDX-License-Identifier: Apache-2.0
#pragma once
// What became of each address a probe tried and of each host, and the word
// every output writes for it.

#include <string>

namespace Network {

enum class AddressOutcome {
  kOk,           // it accepted the connection
  kRefused,
  kTimeout,      // no answer within the connect timeout or by the deadline
  kUnreachable,  // no route to it, or its network or host is down
  kSystemError,  // any other error, told by its system error number
  kNotTried,     // the deadline came before the attempt could start
};

enum class HostOutcome {
  kOk,           // every address connected
  kFailed,       // some address did not
  kNotTried,     // none failed, but some were not tried
  kUnresolved,   // the name gave no address
  kTimeout,      // its look-up had not ended by the deadline
  kInvalidPort,  // its port is outside 0..65535
};

// "ok", "refused", "timeout", "unreachable", "not-tried"; for kSystemError
// the name of system_error ("EACCES").
std::string word(AddressOutcome outcome, int system_error);
// "ok", "failed", "not-tried", "unresolved", "timeout", "invalid-port".
const char* word(HostOutcome outcome);

}  // namespace Network
