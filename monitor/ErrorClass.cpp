// SPDX-License-Identifier: Apache-2.0
#include "monitor/ErrorClass.h"

#include <optional>

#include "http/CurlTransport.h"
#include "http/HostsAnswer.h"
#include "http/QuilApi.h"
#include "monitor/Report.h"
#include "network/ParallelProbe.h"
#include "resources/ResourceError.h"

namespace Monitor {

namespace {

// Compared with code >> 16, so every code from 0x40000 to 0x4FFFF counts as a file error.
constexpr std::uint32_t kFileComponent = 0x4;
// The upper 16 bits of a code tell which component raised it, the lower 16 carry that component's
// own result.
constexpr std::uint32_t kComponentMask = 0xFFFF0000;

// libcurl's result under a transfer error; none for other errors.
std::optional<std::uint32_t> curl_result(const Common::Error& error) {
  if (error.code() != Http::Curl::kTransferError) return std::nullopt;
  const Common::Error reason = error.reason();
  // Only the record directly under the transfer error is looked at, and its component is checked
  // first: the low 16 bits of another component's code would otherwise pass for a libcurl result.
  if ((reason.code() & kComponentMask) != Http::Curl::kCurlResultComponent) return std::nullopt;
  return reason.code() & 0xFFFF;
}

// A transfer error without a libcurl record counts as 0, which no case lists, so it ends as
// kTransfer like any unlisted result.
ErrorClass transfer_class(const Common::Error& transfer) {
  switch (curl_result(transfer).value_or(0)) {
    case 5:
    case 6: return ErrorClass::kDns;
    case 7: return ErrorClass::kConnect;
    case 28: return ErrorClass::kTimeout;
    case 35: case 53: case 54: case 58: case 59: case 60: case 64: case 66:
    case 77: case 80: case 82: case 83: case 90: case 91: case 98: return ErrorClass::kTls;
    default: return ErrorClass::kTransfer;  // libcurl's results are an open set
  }
}

// Walks the whole chain, where curl_result looks one record down, and takes the first verify
// record. A result of 0 is an answer of its own, hence the optional.
std::optional<std::uint32_t> verify_result(const Common::Error& error) {
  for (Common::Error record = error; record.failed(); record = record.reason())
    if ((record.code() & kComponentMask) == Http::Curl::kVerifyResultComponent) return record.code() & 0xFFFF;
  return std::nullopt;
}

}  // namespace

const char* word(ErrorClass error_class) {
  switch (error_class) {
    case ErrorClass::kSigninRefused: return "signin-refused";
    case ErrorClass::kServiceStatus: return "service-status";
    case ErrorClass::kDns: return "dns";
    case ErrorClass::kConnect: return "connect";
    case ErrorClass::kTls: return "tls";
    case ErrorClass::kTimeout: return "timeout";
    case ErrorClass::kTransfer: return "transfer";
    case ErrorClass::kAnswer: return "answer";
    case ErrorClass::kResources: return "resources";
    case ErrorClass::kInternal: break;
  }
  // Outside the switch, so that a value that is no enumerator still gets a word; without a default
  // label compilers can warn of an enumerator left out.
  return "internal";
}

const char* word(TlsReason reason) {
  switch (reason) {
    case TlsReason::kCertificateExpired: return "certificate-expired";
    case TlsReason::kNameMismatch: return "name-mismatch";
    case TlsReason::kUnknownIssuer: return "unknown-issuer";
    case TlsReason::kOther: break;
  }
  return "tls-other";
}

// Goes by the outermost code alone, except for a transfer error, whose class lies in the record
// under it.
ErrorClass error_class(const Common::Error& error) {
  const std::uint32_t code = error.code();
  if (code == Quil::kCredentialsError) return ErrorClass::kSigninRefused;
  if (code == Quil::kServiceStatusError) return ErrorClass::kServiceStatus;
  if (code == Http::Curl::kTransferError) return transfer_class(error);
  if (code == Quil::kJsonParseError) return ErrorClass::kAnswer;
  if (code >> 16 == kFileComponent || code == Resources::kResourceErrorCode || code == Network::kNoDescriptorError ||
      code == kCheckSlotsBusyError)
    return ErrorClass::kResources;
  if (code == kScrapeTimeUpError) return ErrorClass::kTimeout;
  return ErrorClass::kInternal;
}

std::optional<TlsReason> tls_reason(const Common::Error& error) {
  if (error_class(error) != ErrorClass::kTls) return std::nullopt;
  // A chain without a verify record, such as a failed handshake, becomes ~0 and so kOther; 0 would
  // read as a name mismatch.
  switch (verify_result(error).value_or(~0U)) {
    // libcurl checks the name itself once OpenSSL trusted the chain, and
    // marks its refusal "unspecified"; OpenSSL's own name check has its code.
    case 0: case 1: case 62: return TlsReason::kNameMismatch;
    case 10: return TlsReason::kCertificateExpired;
    case 18: case 19: case 20: case 21: return TlsReason::kUnknownIssuer;
    default: return TlsReason::kOther;  // OpenSSL's results are an open set
  }
}

// deadline_passed matters for kTimeout alone: a connect time-out within the run's limit stays
// CRITICAL, whatever status the deadline was given.
Status error_status(ErrorClass error_class, bool deadline_passed, Status deadline) {
  switch (error_class) {
    case ErrorClass::kTimeout: return deadline_passed ? deadline : Status::kCritical;
    case ErrorClass::kResources:
    case ErrorClass::kInternal: return Status::kUnknown;
    case ErrorClass::kSigninRefused:
    case ErrorClass::kServiceStatus:
    case ErrorClass::kDns:
    case ErrorClass::kConnect:
    case ErrorClass::kTls:
    case ErrorClass::kTransfer:
    case ErrorClass::kAnswer: break;
  }
  return Status::kCritical;
}

}  // namespace Monitor
