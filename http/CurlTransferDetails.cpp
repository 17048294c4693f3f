// SPDX-License-Identifier: Apache-2.0
#include "http/CurlTransferDetails.h"

#include <curl/curl.h>

#include <string_view>

#include "http/CertificateTime.h"

namespace Http::Curl {

namespace {

// libcurl's lines are "Name:value".
PresentedCertificate certificate_of(const curl_slist* lines) {
  // Fields whose line is missing keep their defaults, and a null list gives a certificate with
  // defaults alone. If a name comes twice, the later line wins.
  PresentedCertificate certificate;
  for (; lines != nullptr; lines = lines->next) {
    const std::string_view line(lines->data);
    // Splitting at the first colon keeps later ones in the value: "Expire date:Feb  2 15:22:49
    // 2027 GMT" leaves the clock time whole for ParseCertificateTime.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = line.substr(colon + 1);
    if (name == "Subject") certificate.subject = value;
    if (name == "Issuer") certificate.issuer = value;
    if (name == "Expire date") certificate.notAfter = ParseCertificateTime(value);
  }
  return certificate;
}

// The chain keeps libcurl's order and is empty when no certificate information was gathered. The
// list belongs to the easy handle, so it is not freed here.
std::vector<PresentedCertificate> chain_of(CURL* easy) {
  std::vector<PresentedCertificate> chain;
  curl_certinfo* info = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CERTINFO, &info) != CURLE_OK || info == nullptr) return chain;
  for (int i = 0; i < info->num_of_certs; ++i) chain.push_back(certificate_of(info->certinfo[i]));
  return chain;
}

// libcurl gives 0 for a step the transfer did not reach.
std::optional<std::int64_t> microseconds_to(CURL* easy, CURLINFO step) {
  // The _T time queries write a curl_off_t through the pointer; a variable of another type would
  // be filled wrongly.
  curl_off_t microseconds = 0;
  if (curl_easy_getinfo(easy, step, &microseconds) != CURLE_OK || microseconds <= 0) return std::nullopt;
  return static_cast<std::int64_t>(microseconds);
}

}  // namespace

// Call it after the transfer and before the handle is cleaned up or reused. Each time counts from
// the start of the transfer, not from the step before: resolved at 5000 and connected at 20000
// means that connecting took 15000 microseconds.
TransferDetails ReadTransferDetails(void* easy_handle) {
  CURL* easy = easy_handle;
  TransferDetails details;
  details.chain = chain_of(easy);
  details.times.resolved = microseconds_to(easy, CURLINFO_NAMELOOKUP_TIME_T);
  details.times.connected = microseconds_to(easy, CURLINFO_CONNECT_TIME_T);
  details.times.tlsDone = microseconds_to(easy, CURLINFO_APPCONNECT_TIME_T);
  details.times.firstByte = microseconds_to(easy, CURLINFO_STARTTRANSFER_TIME_T);
  details.times.total = microseconds_to(easy, CURLINFO_TOTAL_TIME_T);
  return details;
}

}  // namespace Http::Curl
