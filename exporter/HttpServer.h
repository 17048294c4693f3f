// SPDX-License-Identifier: Apache-2.0
#pragma once
// The exporter's HTTP server: libmicrohttpd with a thread per connection.
// A handler may block (a check takes seconds) without holding up any other
// connection, and a client that sends slowly or not at all holds only its
// own thread; the number of connections is bounded, and so are an idle
// connection's life and the memory a request's line and headers may take
// (a longer request is refused by the library with 414 or 431).
//
//   HttpServer server(listener, settings, handler);
//   if (!server.running()) fail(server.problem());
//   ... server.stop_accepting(); server.wait_idle(limit); (destructor stops)

#include <chrono>
#include <cstdarg>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

struct MHD_Daemon;
struct MHD_Connection;

namespace Exporter {

struct HttpRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> arguments;  // of the query, the first of each name
  std::map<std::string, std::string> headers;    // names in lower case
  std::optional<std::string> user;               // from basic authentication
  std::string password;
};

struct HttpResponse {
  unsigned status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  bool ask_for_credentials = false;  // 401 with a basic-authentication challenge
};

struct ServerSettings {
  std::optional<std::string> certificate_pem;  // with key_pem: TLS only
  std::optional<std::string> key_pem;
  // Prometheus keeps a connection open per target between scrapes: each
  // holds a thread here until it has been idle for idle_timeout.
  unsigned connection_limit = 512;
  std::chrono::seconds idle_timeout{10};
  std::size_t request_memory = 16 * 1024;
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  // Serves on the listening socket, which the server then owns.
  HttpServer(int listener, const ServerSettings& settings, Handler handler);
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  bool running() const { return daemon_ != nullptr; }
  // Why the server did not start.
  const std::string& problem() const { return problem_; }

  // Closes the listening socket; requests under way go on.
  void stop_accepting();
  // Waits until every request under way has had its answer sent, up to
  // limit; whether that happened.
  bool wait_idle(std::chrono::milliseconds limit);

 private:
  // The library's callbacks, in the .cpp.
  friend struct ServerCallbacks;
  HttpResponse handle(HttpRequest& request);
  void request_began();
  void request_ended();
  void keep_start_problem(const char* text);

  ServerSettings settings_;
  Handler handler_;
  std::string problem_;
  bool starting_ = true;
  MHD_Daemon* daemon_ = nullptr;
  std::mutex mutex_;
  std::condition_variable idle_;
  std::size_t handling_ = 0;
};

}  // namespace Exporter
