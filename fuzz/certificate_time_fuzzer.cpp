// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as a date of libcurl's certificate information.
// Every text read names one instant: written again in the other form
// libcurl knows, it must read back as the same instant.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "http/CertificateTime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::int64_t> time = Http::ParseCertificateTime(text);
  if (!time) return 0;
  using namespace std::chrono;
  const sys_seconds instant{seconds{*time}};
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss clock{instant - day};
  char written[64];
  std::snprintf(written, sizeof written, "%04d-%02u-%02u %02d:%02d:%02d GMT", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  if (Http::ParseCertificateTime(written) != time) std::abort();
  return 0;
}
