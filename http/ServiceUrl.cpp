// SPDX-License-Identifier: Apache-2.0
#include "http/ServiceUrl.h"

#include <curl/curl.h>

#include <charconv>
#include <memory>

namespace Quil {

namespace {

// Bytes of 0x80 and above are never white space here, whatever the locale.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// As the unique_ptr deleter, this releases the libcurl handle on each return path of
// ServiceUrlPort, failures included.
struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;

}  // namespace

std::string NormalizeServiceUrl(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    text = {};
  } else {
    text = text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  }
  // Runs after the trim, so the slash in "host/ " is found too; one suffix only, so "host//" keeps
  // a slash.
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  if (text.find("://") == std::string_view::npos) return "https://" + std::string(text);
  return std::string(text);
}

std::optional<std::int32_t> ServiceUrlPort(const std::string& url) {
  const UrlHandle handle(curl_url());
  if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_PORT, &text, 0) != CURLUE_OK) return std::nullopt;
  const std::string_view port(text);
  std::int32_t value = 0;
  const auto [end, failure] = std::from_chars(port.data(), port.data() + port.size(), value);
  const bool whole = failure == std::errc() && end == port.data() + port.size();
  // Both port and end point into this libcurl buffer, so whole has to be settled before it is
  // freed.
  curl_free(text);
  if (!whole) return std::nullopt;
  return value;
}

}  // namespace Quil
