// SPDX-License-Identifier: Apache-2.0
#include "http/TransferDetails.h"

namespace Http {

// One pass keeps the smallest known notAfter, the first among equals; the result points into the
// caller's vector and must not outlive it.
const PresentedCertificate* EarliestExpiry(const std::vector<PresentedCertificate>& chain) {
  const PresentedCertificate* earliest = nullptr;
  for (const PresentedCertificate& certificate : chain)
    if (certificate.notAfter && (earliest == nullptr || *certificate.notAfter < *earliest->notAfter))
      earliest = &certificate;
  return earliest;
}

}  // namespace Http
