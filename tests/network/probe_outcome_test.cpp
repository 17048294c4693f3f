// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "network/ProbeOutcome.h"
#include "platform/Sockets.h"

namespace {

using Network::AddressOutcome;
using Network::HostOutcome;
using Platform::ConnectFailure;

// The words are what every output writes and alert rules match on.
TEST(ProbeOutcome, EachOutcomeHasItsWordAndAnyOtherSystemErrorItsName) {
  // The error number shows in the word only for kSystemError: ECONNREFUSED under kRefused still
  // gives "refused", while EACCES under kSystemError gives its own name.
  const struct {
    int line;
    AddressOutcome outcome;
    int system_error;
    std::string word;
  } rows[] = {
      {__LINE__, AddressOutcome::kOk, 0, "ok"},
      {__LINE__, AddressOutcome::kRefused, ECONNREFUSED, "refused"},
      {__LINE__, AddressOutcome::kTimeout, 0, "timeout"},
      {__LINE__, AddressOutcome::kUnreachable, EHOSTUNREACH, "unreachable"},
      {__LINE__, AddressOutcome::kNotTried, 0, "not-tried"},
      {__LINE__, AddressOutcome::kSystemError, EACCES, "EACCES"},
      {__LINE__, AddressOutcome::kSystemError, EADDRNOTAVAIL, "EADDRNOTAVAIL"},
      // A number the C library has no name for.
      {__LINE__, AddressOutcome::kSystemError, 4000, "E4000"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // No using declaration names word; it is found through the namespace of its enum argument,
    // which also selects the overload.
    EXPECT_EQ(word(row.outcome, row.system_error), row.word);
  }
  // Hosts have a separate enum and take no error number. A host is only "failed"; the cause, such
  // as "refused", stands with its address.
  const struct {
    int line;
    HostOutcome outcome;
    std::string word;
  } hosts[] = {
      {__LINE__, HostOutcome::kOk, "ok"},
      {__LINE__, HostOutcome::kFailed, "failed"},
      {__LINE__, HostOutcome::kNotTried, "not-tried"},
      {__LINE__, HostOutcome::kUnresolved, "unresolved"},
      {__LINE__, HostOutcome::kTimeout, "timeout"},
      {__LINE__, HostOutcome::kInvalidPort, "invalid-port"},
  };
  for (const auto& row : hosts) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(word(row.outcome), row.word);
  }
}

TEST(ConnectFailure, NamesTheErrorsAMonitoringSystemCountsBy) {
  // Four errors about a network or host that is down or out of reach fold into kUnreachable.
  // ECONNRESET is deliberately not kRefused: it falls under kOther, like EACCES.
  const struct {
    int line;
    int error;
    ConnectFailure failure;
  } rows[] = {
      {__LINE__, ECONNREFUSED, ConnectFailure::kRefused},
      {__LINE__, ETIMEDOUT, ConnectFailure::kTimedOut},
      {__LINE__, ENETUNREACH, ConnectFailure::kUnreachable},
      {__LINE__, EHOSTUNREACH, ConnectFailure::kUnreachable},
      {__LINE__, ENETDOWN, ConnectFailure::kUnreachable},
      {__LINE__, EHOSTDOWN, ConnectFailure::kUnreachable},
      {__LINE__, EACCES, ConnectFailure::kOther},
      {__LINE__, ECONNRESET, ConnectFailure::kOther},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    // A pure mapping of the number passed in, so no socket or errno has to be set up.
    EXPECT_EQ(Platform::connect_failure(row.error), row.failure);
  }
}

}  // namespace
