// SPDX-License-Identifier: Apache-2.0
#include "monitor/ErrorClass.h"

#include <cstring>

#include "http/CurlTransport.h"
#include "http/HostsAnswer.h"
#include "http/QuilApi.h"

namespace Monitor {

namespace {

constexpr std::uint32_t kFileComponent = 0x4;
constexpr std::uint32_t kInternalError = 0x624E20;

const char* transfer_class(const Common::Error& transfer, bool deadline_passed) {
  const Common::Error reason = transfer.reason();
  if ((reason.code() & 0xFFFF0000) != Http::Curl::kCurlResultComponent) return "transfer";
  switch (reason.code() & 0xFFFF) {
    case 5:
    case 6: return "dns";
    case 7: return "connect";
    case 28: return deadline_passed ? "timeout" : "connect";
    case 35: case 53: case 54: case 58: case 59: case 60: case 64: case 66:
    case 77: case 80: case 82: case 83: case 90: case 91: case 98: return "tls";
    default: return "transfer";
  }
}

}  // namespace

const char* error_class(const Common::Error& error, bool deadline_passed) {
  const std::uint32_t code = error.code();
  if (code == Quil::kCredentialsError) return "signin-refused";
  if (code == Quil::kServiceStatusError) return "service-status";
  if (code == Http::Curl::kTransferError) return transfer_class(error, deadline_passed);
  if (code == Quil::kJsonParseError) return "answer";
  if (code >> 16 == kFileComponent || code == kInternalError || code == kCheckSlotsBusyError) return "resources";
  if (code == kScrapeTimeUpError) return "timeout";
  return "internal";
}

bool tells_of_service(const char* error_class) {
  for (const char* local : {"timeout", "resources", "internal"})
    if (std::strcmp(error_class, local) == 0) return false;
  return true;
}

}  // namespace Monitor
