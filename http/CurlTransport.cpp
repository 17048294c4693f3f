// SPDX-License-Identifier: Apache-2.0
#include "http/CurlTransport.h"

#include <curl/curl.h>

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "http/CurlTransferDetails.h"
#include "http/TransportLock.h"
#include "messages/Messages.h"
#include "platform/Interrupts.h"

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

struct MultiCleanup {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;

// The easy handle must leave the multi handle before either is cleaned up.
class AddedHandle {
 public:
  AddedHandle(CURLM* multi, CURL* easy)
      : multi_(multi), easy_(easy), added_(curl_multi_add_handle(multi, easy)) {}
  ~AddedHandle() {
    if (added_ == CURLM_OK) curl_multi_remove_handle(multi_, easy_);
  }
  AddedHandle(const AddedHandle&) = delete;
  AddedHandle& operator=(const AddedHandle&) = delete;
  CURLMcode added() const { return added_; }

 private:
  CURLM* multi_;
  CURL* easy_;
  CURLMcode added_;
};

// Only a lack of memory can make the multi calls fail for one easy handle.
CURLcode transfer_result(CURLMcode failure) {
  return failure == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT;
}

CURLcode finished_result(CURLM* multi) {
  int left = 0;
  while (const CURLMsg* message = curl_multi_info_read(multi, &left))
    if (message->msg == CURLMSG_DONE) return message->data.result;
  return CURLE_FAILED_INIT;
}

// libcurl's own waits go on through signals. Here every wait of the
// transfer also watches the interrupt pipe, so an interrupt signal ends the
// transfer as soon as it arrives, with libcurl's aborted result.
CURLcode perform_until_interrupted(CURL* easy) {
  if (easy == nullptr) return CURLE_BAD_FUNCTION_ARGUMENT;
  const MultiHandle multi(curl_multi_init());
  if (!multi) return CURLE_OUT_OF_MEMORY;
  const AddedHandle added(multi.get(), easy);
  if (added.added() != CURLM_OK) return transfer_result(added.added());
  constexpr int kLongestWaitMs = 1000;
  curl_waitfd interrupt{Platform::interrupt_descriptor(), CURL_WAIT_POLLIN, 0};
  const unsigned extra = interrupt.fd >= 0 ? 1 : 0;
  int running = 0;
  CURLMcode state = curl_multi_perform(multi.get(), &running);
  while (state == CURLM_OK && running != 0) {
    if (Platform::pending_interrupt() != 0) return CURLE_ABORTED_BY_CALLBACK;
    state = curl_multi_poll(multi.get(), &interrupt, extra, kLongestWaitMs, nullptr);
    if (state == CURLM_OK) state = curl_multi_perform(multi.get(), &running);
  }
  return state == CURLM_OK ? finished_result(multi.get()) : transfer_result(state);
}

// verify_result: OpenSSL's, or none.
[[noreturn]] void raise_transfer_error(CURLcode result, const char* error_text, std::optional<long> verify_result) {
  Common::Error reason(Common::site_tag(kUnit, 2), kCurlResultComponent | result, error_text);
  if (verify_result)
    reason.set_reason(Common::Error(Common::site_tag(kUnit, 3), kVerifyResultComponent | static_cast<std::uint32_t>(*verify_result & 0xFFFF)));
  Common::Error error(Common::site_tag(kUnit, 1), kTransferError,
                      TextFormat::Msg::kHttpTransferError.text());
  error.set_reason(reason);
  throw error;
}

}  // namespace

std::optional<long> Transport::verify_result(void* easy, int result) const {
  if (!options_ || !options_->verifyResultInReason || result != CURLE_PEER_FAILED_VERIFICATION) return std::nullopt;
  long verified = 0;
  if (curl_easy_getinfo(static_cast<CURL*>(easy), CURLINFO_SSL_VERIFYRESULT, &verified) != CURLE_OK) return std::nullopt;
  return verified;
}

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
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  if (options_) options_->Apply(easy);
  // The service speaks HTTPS alone: any other scheme would send the
  // password in clear, or read a host list no sign-in vouched for.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");

  Response response;
  const std::string url = url_ + request.path;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PORT, static_cast<long>(port_));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &response);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, store_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &response);

  std::array<char, CURL_ERROR_SIZE> error_text{};
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
  const CURLcode result = perform_until_interrupted(easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
  if (options_ && options_->details != nullptr) *options_->details = ReadTransferDetails(easy);
  if (result != CURLE_OK) raise_transfer_error(result, error_text.data(), verify_result(easy, result));

  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  response.status = static_cast<std::int32_t>(status);
  return response;
}

}  // namespace Http::Curl
