// SPDX-License-Identifier: Apache-2.0
#include "exporter/HttpServer.h"

#include <microhttpd.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/Sockets.h"

namespace Exporter {

namespace {

// Called by the library once per query argument or header; MHD_YES asks for the next. emplace
// leaves an existing entry alone, so for "a=1&a=2" the map keeps "1". An argument without "=" has
// a null value and is stored as empty text.
MHD_Result collect(void* target, MHD_ValueKind, const char* key, const char* value) {
  auto& values = *static_cast<std::map<std::string, std::string>*>(target);
  if (key != nullptr) values.emplace(key, value != nullptr ? value : "");
  return MHD_YES;
}

// Header names are case-insensitive, so they are folded to lower case for plain map lookups;
// spellings that differ only in case become one entry, the first winning. The cast to unsigned
// char is needed because std::tolower is undefined for negative values.
MHD_Result collect_header(void* target, MHD_ValueKind kind, const char* key, const char* value) {
  std::string name = key != nullptr ? key : "";
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return collect(target, kind, name.c_str(), value);
}

// Gives up only this code's reference: a queued response is kept by the library until it has been
// sent.
struct ResponseDeleter {
  void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};

// Freed with MHD_free, as the library asks.
struct LibraryText {
  char* text = nullptr;
  ~LibraryText() { if (text != nullptr) MHD_free(text); }
};

}  // namespace

// What libmicrohttpd calls, with the HttpServer as self. For each request access runs one or more
// times, fills an HttpRequest, has handle answer it and queues the result; completed runs once at
// the end. The state pointer ties the two together: non-null means the request has been counted.
struct ServerCallbacks {
  static void log(void* self, const char* format, va_list arguments) {
    // A longer message is cut to 511 characters; vsnprintf always ends the text.
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    static_cast<HttpServer*>(self)->keep_start_problem(text);
  }

  // A request counts from the handler's first call until the library has
  // sent its answer, so that a stop waits for the answer too.
  static void completed(void* self, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    // State is still null when a request ended before access ever saw it. Counting that one down
    // would take handling_ below zero, which wraps around as it is unsigned.
    if (*state != nullptr) static_cast<HttpServer*>(self)->request_ended();
  }

  // A plain GET takes two calls: the first, with only the headers in, returns MHD_YES; the second,
  // with upload_size 0, produces the answer. Body data brings further calls in between.
  static MHD_Result access(void* self, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char*, std::size_t* upload_size, void** state) {
    // The library starts each request with a null state. The pointer stored here is only a mark,
    // never followed.
    const bool first = *state == nullptr;
    if (first) {
      *state = self;
      static_cast<HttpServer*>(self)->request_began();
    }
    // GET and HEAD are answered once the whole request is in, so that the
    // connection can carry the next one; any other method is refused at
    // once, its body unread, and the library closes the connection.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 || std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0) {
      if (first) return MHD_YES;
      // Setting the size to 0 reports the bytes as consumed; the body itself is dropped.
      if (*upload_size != 0) {
        *upload_size = 0;
        return MHD_YES;
      }
    }
    HttpRequest request;
    request.method = method;
    request.path = url;
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect, &request.arguments);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_header, &request.headers);
    LibraryText password;
    const LibraryText user{MHD_basic_auth_get_username_password(connection, &password.text)};
    if (user.text != nullptr) {
      request.user = user.text;
      if (password.text != nullptr) request.password = password.text;
    }
    // May block for the length of a check; that holds up only this connection's thread.
    const HttpResponse answered = static_cast<HttpServer*>(self)->handle(request);
    // The body has to be copied, because answered is gone when this function returns and the
    // library sends the response later.
    const std::unique_ptr<MHD_Response, ResponseDeleter> response(MHD_create_response_from_buffer(
        answered.body.size(), const_cast<char*>(answered.body.data()), MHD_RESPMEM_MUST_COPY));
    // MHD_NO makes the library close the connection without an answer.
    if (!response) return MHD_NO;
    MHD_add_response_header(response.get(), MHD_HTTP_HEADER_CONTENT_TYPE, answered.content_type.c_str());
    // This call sets status 401 and the challenge header itself, so answered.status is not used
    // here.
    if (answered.ask_for_credentials) return MHD_queue_basic_auth_fail_response(connection, "tarvix", response.get());
    return MHD_queue_response(connection, answered.status, response.get());
  }
};

// Starts the daemon at once. Its threads may call back before the constructor is done, which is
// why all other members are ready before the body runs.
HttpServer::HttpServer(int listener, const ServerSettings& settings, Handler handler)
    : settings_(settings), handler_(std::move(handler)) {
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL | MHD_USE_ITC |
                   MHD_USE_ERROR_LOG;
  // Without both the certificate and the key the server speaks plain HTTP.
  const bool tls = settings_.certificate_pem && settings_.key_pem;
  if (tls) flags |= MHD_USE_TLS;
  const MHD_OptionItem end{MHD_OPTION_END, 0, nullptr};
  // The pointers go into settings_, the server's own copy, so the texts last as long as the
  // daemon. Without TLS the array is passed from its third item, the end mark, and so adds no
  // options.
  const MHD_OptionItem tls_options[] = {
      {MHD_OPTION_HTTPS_MEM_CERT, 0, tls ? const_cast<char*>(settings_.certificate_pem->c_str()) : nullptr},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, tls ? const_cast<char*>(settings_.key_pem->c_str()) : nullptr},
      end,
  };
  // The port argument is 0 because the listening socket is supplied as an option. The logger comes
  // first so that complaints about later options reach it. The options are variadic, so each value
  // must have exactly the type the library reads, hence the casts.
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &ServerCallbacks::access, this,
      MHD_OPTION_EXTERNAL_LOGGER, &ServerCallbacks::log, this,
      MHD_OPTION_NOTIFY_COMPLETED, &ServerCallbacks::completed, this,
      MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listener),
      MHD_OPTION_CONNECTION_LIMIT, settings_.connection_limit,
      MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(settings_.idle_timeout.count()),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, settings_.request_memory,
      MHD_OPTION_ARRAY, tls ? tls_options : &tls_options[2],
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    // The library's own message, kept by the logger during the start, is preferred to this general
    // one.
    if (problem_.empty()) problem_ = tls ? "the HTTPS server did not start" : "the HTTP server did not start";
    Platform::close_socket(listener);
  }
  // Connection threads may already be logging and read starting_, so it changes under the mutex.
  const std::lock_guard<std::mutex> lock(mutex_);
  starting_ = false;
}

// MHD_stop_daemon joins the library's threads, so no callback can touch the members once they are
// destroyed.
HttpServer::~HttpServer() {
  if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

// Quiescing ends accepting and hands the socket back, so closing it falls to this code; open
// connections keep being served.
void HttpServer::stop_accepting() {
  if (daemon_ == nullptr) return;
  const MHD_socket listener = MHD_quiesce_daemon(daemon_);
  if (listener != MHD_INVALID_SOCKET) Platform::close_socket(listener);
}

// Returns true at once when nothing is under way, and false when requests remain at the limit.
bool HttpServer::wait_idle(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, limit, [this] { return handling_ == 0; });
}

void HttpServer::keep_start_problem(const char* text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only what explains a failed start is kept; a client's failed handshake
  // afterwards is the client's affair.
  if (!starting_) return;
  // Each message replaces the one before, so the last before the failure stays. Trailing dots and
  // newlines go, as the text is printed as part of a line: "no memory.\n" becomes "no memory".
  problem_ = text;
  while (!problem_.empty() && (problem_.back() == '\n' || problem_.back() == '.')) problem_.pop_back();
}

void HttpServer::request_began() {
  const std::lock_guard<std::mutex> lock(mutex_);
  ++handling_;
}

// The count changes under the mutex that wait_idle checks it with, so the wake-up at zero cannot
// be missed.
void HttpServer::request_ended() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (--handling_ == 0) idle_.notify_all();
}

// An exception must not travel up through the C library's frames, so whatever the handler throws
// becomes a plain 500.
HttpResponse HttpServer::handle(HttpRequest& request) {
  try {
    return handler_(request);
  } catch (...) {
    return {500, "text/plain; charset=utf-8", "internal error\n"};
  }
}

}  // namespace Exporter
