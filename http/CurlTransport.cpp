// SPDX-License-Identifier: Apache-2.0
#include "http/CurlTransport.h"

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <utility>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "http/TransportLock.h"
#include "platform/Interrupts.h"
#include "textformat/catalog/Messages.h"

namespace Http::Curl {

namespace {

constexpr std::uint32_t kUnit = 0x47000001;

static_assert(CURL_ERROR_SIZE == 256, "the transfer error text is read from a 256-byte buffer");

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCleanup>;

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Credentials go to the server as UTF-8. A surrogate pair is one character
// and becomes one four-byte sequence (two three-byte halves would not be
// UTF-8 and could never match what the server stores); a lone surrogate is
// kept as the three-byte form of its unit.
std::string to_utf8(const std::u16string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

// libcurl calls these from C: nothing may be thrown through it. A body that
// cannot be stored, or that would grow past its bound, ends the transfer
// with libcurl's write error.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* target) {
  try {
    std::string& body = static_cast<Response*>(target)->body;
    if (size * count > kMaxBodyBytes - body.size()) return 0;
    body.append(data, size * count);
    return size * count;
  } catch (...) {
    return 0;
  }
}

// A line with exactly one colon is a header: its name is the text before the
// colon, its value the text after it without trailing blanks, tabs and line
// end. The status line and values that hold a colon themselves are dropped.
std::size_t store_header(char* data, std::size_t size, std::size_t count, void* target) {
  try {
    const std::string_view line(data, size * count);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && line.find(':', colon + 1) == std::string_view::npos) {
      std::string_view value = line.substr(colon + 1);
      const std::size_t last = value.find_last_not_of(" \t\r\n");
      value = last == std::string_view::npos ? std::string_view() : value.substr(0, last + 1);
      static_cast<Response*>(target)->headers[std::string(line.substr(0, colon))] = value;
    }
    return size * count;
  } catch (...) {
    return 0;
  }
}

bool is_https(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i];
    if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != scheme[i]) return false;
  }
  return true;
}

// libcurl repeats its waits after a signal; this ends the transfer when the
// run is being interrupted.
int abort_when_interrupted(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return Platform::pending_interrupt() != 0 ? 1 : 0;
}

[[noreturn]] void raise_transfer_error(CURLcode result, const char* error_text) {
  Common::Error reason(Common::site_tag(kUnit, 2), kCurlResultComponent | result, error_text);
  Common::Error error(Common::site_tag(kUnit, 1), kTransferError,
                      TextFormat::Msg::kHttpTransferError.text());
  error.set_reason(reason);
  throw error;
}

}  // namespace

Transport::Transport(std::shared_ptr<const GlobalOptions> options, const Endpoint& endpoint,
                     const Credentials& credentials)
    : options_(std::move(options)),
      url_(endpoint.url),
      port_(endpoint.port),
      credentials_(credentials) {}

Response Transport::Head(const Request& request) { return perform(Method::head, request); }
Response Transport::Get(const Request& request) { return perform(Method::get, request); }
Response Transport::Post(const Request& request) { return perform(Method::post, request); }
Response Transport::Put(const Request& request) { return perform(Method::put, request); }
Response Transport::Delete(const Request& request) { return perform(Method::del, request); }

// When libcurl cannot make a handle, every step runs against the null
// handle and the transfer fails with libcurl's bad-argument result.
Response Transport::perform(Method method, const Request& request) {
  const std::lock_guard<std::recursive_mutex> lock(transport_lock());
  const EasyHandle handle(curl_easy_init());
  CURL* const easy = handle.get();

  switch (method) {
    case Method::head: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
    case Method::get: curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L); break;
    case Method::post: curl_easy_setopt(easy, CURLOPT_POST, 1L); break;
    case Method::put: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT"); break;
    case Method::del: curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "DELETE"); break;
  }

  HeaderList headers;
  for (const auto& [name, value] : request.headers) {
    const std::string line = name + ": " + value;
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (longer) {
      (void)headers.release();
      headers.reset(longer);
    }
  }
  if (headers) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

  if (!credentials_.login.empty()) {
    // libcurl copies string options at once.
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_USERNAME, to_utf8(credentials_.login).c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, to_utf8(credentials_.password).c_str());
  }

  if (method == Method::post || method == Method::put) {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.empty() ? nullptr : request.body.data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  }

  // Trust only the certificates the options name, never the system's store
  // that libcurl would otherwise load beside them.
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr);
  if (options_) options_->Apply(easy);
  if (is_https(url_)) curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");

  Response response;
  const std::string url = url_ + request.path;
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(port_));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, store_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, abort_when_interrupted);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);

  std::array<char, CURL_ERROR_SIZE> error_text{};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
  const CURLcode result = curl_easy_perform(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) raise_transfer_error(result, error_text.data());

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<std::int32_t>(status);
  return response;
}

}  // namespace Http::Curl
