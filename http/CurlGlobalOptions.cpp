// SPDX-License-Identifier: Apache-2.0
#include "http/CurlGlobalOptions.h"

#include <curl/curl.h>

#include "http/CurlTransport.h"

namespace Http::Curl {

void GlobalOptions::Apply(void* easy_handle) const {
  CURL* easy = easy_handle;
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, static_cast<long>(verifyPeer));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, static_cast<long>(verifyHost));
  if (!caBundle.empty()) {
    // libcurl copies the blob at once.
    curl_blob blob{const_cast<char*>(caBundle.data()), caBundle.size(), CURL_BLOB_COPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  } else if (!caPath.empty()) {
    curl_easy_setopt(easy, CURLOPT_CAPATH, caPath.c_str());
  }
  if (details != nullptr) curl_easy_setopt(easy, CURLOPT_CERTINFO, 1L);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  // A redirect loop must end here whatever the library's version: libcurl's
  // own default limit is none before 8.3.
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (timeLimitMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeLimitMs));
  if (connectTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
}

}  // namespace Http::Curl
