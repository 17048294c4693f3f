// SPDX-License-Identifier: Apache-2.0
#include "monitor/ErrorClass.h"

#include <cstring>
#include <optional>

#include "http/CurlTransport.h"
#include "http/HostsAnswer.h"
#include "http/QuilApi.h"
#include "network/ParallelProbe.h"

namespace Monitor {

namespace {

constexpr std::uint32_t kFileComponent = 0x4;
constexpr std::uint32_t kInternalError = 0x624E20;
constexpr std::uint32_t kComponentMask = 0xFFFF0000;

// libcurl's result under a transfer error; none for other errors.
std::optional<std::uint32_t> curl_result(const Common::Error& error) {
  if (error.code() != Http::Curl::kTransferError) return std::nullopt;
  const Common::Error reason = error.reason();
  if ((reason.code() & kComponentMask) != Http::Curl::kCurlResultComponent) return std::nullopt;
  return reason.code() & 0xFFFF;
}

const char* transfer_class(const Common::Error& transfer) {
  switch (curl_result(transfer).value_or(0)) {
    case 5:
    case 6: return "dns";
    case 7: return "connect";
    case 28: return "timeout";
    case 35: case 53: case 54: case 58: case 59: case 60: case 64: case 66:
    case 77: case 80: case 82: case 83: case 90: case 91: case 98: return "tls";
    default: return "transfer";
  }
}

std::optional<std::uint32_t> verify_result(const Common::Error& error) {
  for (Common::Error record = error; record.failed(); record = record.reason())
    if ((record.code() & kComponentMask) == Http::Curl::kVerifyResultComponent) return record.code() & 0xFFFF;
  return std::nullopt;
}

}  // namespace

const char* error_class(const Common::Error& error) {
  const std::uint32_t code = error.code();
  if (code == Quil::kCredentialsError) return "signin-refused";
  if (code == Quil::kServiceStatusError) return "service-status";
  if (code == Http::Curl::kTransferError) return transfer_class(error);
  if (code == Quil::kJsonParseError) return "answer";
  if (code >> 16 == kFileComponent || code == kInternalError || code == Network::kNoDescriptorError ||
      code == kCheckSlotsBusyError)
    return "resources";
  if (code == kScrapeTimeUpError) return "timeout";
  return "internal";
}

const char* tls_reason(const Common::Error& error) {
  if (std::strcmp(error_class(error), "tls") != 0) return nullptr;
  switch (verify_result(error).value_or(~0U)) {
    // libcurl checks the name itself once OpenSSL trusted the chain, and
    // marks its refusal "unspecified"; OpenSSL's own name check has its code.
    case 0: case 1: case 62: return "name-mismatch";
    case 10: return "certificate-expired";
    case 18: case 19: case 20: case 21: return "unknown-issuer";
    default: return "tls-other";
  }
}

Status error_status(const char* error_class, bool deadline_passed, Status deadline) {
  if (std::strcmp(error_class, "timeout") == 0) return deadline_passed ? deadline : Status::kCritical;
  for (const char* local : {"resources", "internal"})
    if (std::strcmp(error_class, local) == 0) return Status::kUnknown;
  return Status::kCritical;
}

}  // namespace Monitor
