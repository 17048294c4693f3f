// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reads what a finished transfer of a libcurl easy handle (a CURL*) tells
// about itself: the certificate information libcurl gathered (asked for
// with CURLOPT_CERTINFO) and the times of its steps.

#include "http/TransferDetails.h"

namespace Http::Curl {

TransferDetails ReadTransferDetails(void* easy_handle);

}  // namespace Http::Curl
