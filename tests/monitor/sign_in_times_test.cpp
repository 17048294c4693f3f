// SPDX-License-Identifier: Apache-2.0
#include "monitor/SignInTimes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The phases as "name=microseconds" words, in their order.
std::string phases_text(const Http::TransferTimes& times) {
  std::string text;
  for (const Monitor::PhaseTime& phase : Monitor::sign_in_phases(times))
    text += std::string(text.empty() ? "" : " ") + Monitor::phase_name(phase.phase) + "=" +
            std::to_string(static_cast<long long>(phase.seconds * 1e6 + 0.5));
  return text;
}

TEST(SignInPhases, EachPhaseBetweenTheMarksItReached) {
  constexpr std::nullopt_t none = std::nullopt;
  const struct {
    int line;
    Http::TransferTimes times;
    std::string phases;
  } rows[] = {
      {__LINE__, {10, 30, 100, 160, 170}, "resolve=10 connect=20 tls=70 processing=60 transfer=10"},
      // Plain HTTP: the request goes out once connected.
      {__LINE__, {10, 30, none, 160, 170}, "resolve=10 connect=20 processing=130 transfer=10"},
      // The handshake failed: libcurl notes neither connection nor TLS.
      {__LINE__, {10, none, none, none, 90}, "resolve=10"},
      // Nobody listened.
      {__LINE__, {10, none, none, none, 40}, "resolve=10"},
      // A lookup that libcurl timed at 0 before a connection.
      {__LINE__, {none, 30, 100, 160, 170}, "resolve=0 connect=30 tls=70 processing=60 transfer=10"},
      // Marks out of order never give a phase below 0.
      {__LINE__, {10, 30, 100, 90, 170}, "resolve=10 connect=20 tls=70 processing=0 transfer=80"},
      {__LINE__, {}, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(phases_text(row.times), row.phases);
  }
  EXPECT_EQ(Monitor::sign_in_seconds({10, 30, 100, 160, 1500000}), 1.5);
  EXPECT_EQ(Monitor::sign_in_seconds({}), std::nullopt);
}

}  // namespace
