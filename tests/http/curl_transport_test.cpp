// SPDX-License-Identifier: Apache-2.0
// Http::Curl::Transport against the real local HTTPS service.

#include "http/CurlTransport.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "http/CurlTransportComponent.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/support/QuilService.h"

namespace {

using HttpTest::raised_error;
using TestSupport::QuilService;

// Drives the libcurl transport over real HTTPS connections to a local service and compares what
// the service recorded with what the caller got back. The fixture builds a component that verifies
// against the service's certificate directory, and the component creates the transport; it stays
// in the fixture, so it outlives transports held as locals of a test. The tests cover requests,
// credentials, response headers, redirects, failures, concurrent use and the size and redirect
// limits.
class CurlTransportTest : public ::testing::Test {
 protected:
  std::unique_ptr<Http::Transport> make_transport(const std::string& url, const std::string& ca_dir,
                                                  const Http::Credentials& credentials = {}) {
    // Replaces the component of an earlier call, which is destroyed here. A test that calls this
    // in a loop must therefore let the previous transport go first, as the loops below do by
    // declaring it inside the body.
    component_ = std::make_unique<Http::Curl::TransportComponent>(HttpTest::verifying(ca_dir));
    return component_->CreateTransport(Http::Endpoint{url, 443}, credentials);
  }
  std::unique_ptr<Http::Transport> transport_for(const QuilService& service,
                                                 const Http::Credentials& credentials = {}) {
    return make_transport(service.url(), service.cert_dir(), credentials);
  }

  std::unique_ptr<Http::Curl::TransportComponent> component_;
};

// HEAD, GET and DELETE must drop the request body, so their rows set "ignored" and expect the
// service to receive nothing. POST and PUT must send it.
TEST_F(CurlTransportTest, EachOperationSendsItsMethodHeadersAndBody) {
  QuilService service("127.0.0.10");
  TARVIX_START_QUIL_SERVICE(service, {"--hosts-json", "answer"});
  auto transport = transport_for(service);

  using Operation = Http::Response (Http::Transport::*)(const Http::Request&);
  const struct {
    int line;
    Operation operation;
    std::string body;
    const char* method;
    const char* sent_body;
    const char* received_body;
  } rows[] = {
      {__LINE__, &Http::Transport::Head, "ignored", "HEAD", "", ""},
      {__LINE__, &Http::Transport::Get, "ignored", "GET", "", "answer"},
      {__LINE__, &Http::Transport::Post, "posted", "POST", "posted", "answer"},
      {__LINE__, &Http::Transport::Post, "", "POST", "", "answer"},
      {__LINE__, &Http::Transport::Put, "put", "PUT", "put", "answer"},
      {__LINE__, &Http::Transport::Delete, "ignored", "DELETE", "", "answer"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Http::Request request;
    request.path = "/path";
    request.headers = {{"X-First", "1"}, {"X-Second", "two words"}};
    request.body = row.body;
    // The outer parentheses are needed because a call binds tighter than the .* operator.
    const Http::Response response = ((*transport).*row.operation)(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, row.received_body);

    // Kept in a local so that the reference taken from its last element stays valid.
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    const auto& received = requests.back();
    EXPECT_EQ(received.method, row.method);
    EXPECT_EQ(received.body, row.sent_body);
    EXPECT_EQ(received.headers.at("X-First"), "1");
    EXPECT_EQ(received.headers.at("X-Second"), "two words");
    if (row.operation == &Http::Transport::Post || row.operation == &Http::Transport::Put) {
      // An empty POST must still announce its length, here "0", and not leave the header out.
      EXPECT_EQ(received.headers.at("Content-Length"), std::to_string(row.body.size()));
    }
  }
}

// The path is appended to the url as it stands, with no slash added or removed: "/pre" and
// "fix/api" give "/prefix/api".
TEST_F(CurlTransportTest, UrlIsEndpointUrlAndPathJoinedAndPortIsTheEndpointPort) {
  QuilService service("127.0.0.11");
  TARVIX_START_QUIL_SERVICE(service);
  const struct {
    int line;
    std::string url;
    const char* path;
    const char* received_path;
  } rows[] = {
      {__LINE__, service.url(), "/api/1/users/self/hosts", "/api/1/users/self/hosts"},
      {__LINE__, service.url() + "/prefix", "/api", "/prefix/api"},
      {__LINE__, service.url() + "/pre", "fix/api", "/prefix/api"},
      // The url names port 8443; the transfer still goes to port 443.
      {__LINE__, "https://" + service.address() + ":8443/p", "/q", "/p/q"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    auto transport = make_transport(row.url, service.cert_dir());
    Http::Request request;
    request.path = row.path;
    EXPECT_EQ(transport->Get(request).status, 200);
    ASSERT_FALSE(service.requests().empty());
    EXPECT_EQ(service.requests().back().path, row.received_path);
  }
}

// The login alone decides whether credentials go out: a password without a login is not sent,
// while a login without a password is sent as "alice:".
TEST_F(CurlTransportTest, BasicCredentialsAreSentOnlyWithALoginAndInUtf8) {
  QuilService service("127.0.0.12");
  TARVIX_START_QUIL_SERVICE(service);
  const struct {
    int line;
    std::u16string login;
    std::u16string password;
    bool sent;
    const char* credentials;
  } rows[] = {
      {__LINE__, u"", u"", false, ""},
      {__LINE__, u"", u"secret", false, ""},
      {__LINE__, u"alice", u"", true, "alice:"},
      {__LINE__, u"alice", u"s3cr:et", true, "alice:s3cr:et"},
      {__LINE__, u"Jos\u00e9", u"\u043f\u0430\u0440\u043e\u043b\u044c", true,
       "Jos\xc3\xa9:\xd0\xbf\xd0\xb0\xd1\x80\xd0\xbe\xd0\xbb\xd1\x8c"},
      // A character outside the basic plane is one four-byte sequence.
      {__LINE__, u"\U0001F600", u"\u20ac", true, "\xf0\x9f\x98\x80:\xe2\x82\xac"},
      // A lone surrogate keeps the three-byte form of its unit.
      {__LINE__, std::u16string(1, u'\xD800'), u"x", true, "\xed\xa0\x80:x"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    auto transport = transport_for(service, Http::Credentials{row.login, row.password});
    Http::Request request;
    request.path = "/";
    EXPECT_EQ(transport->Post(request).status, 200);
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    const auto& received = requests.back();
    // Counts the header itself, because an absent value and an empty one look the same in the
    // comparison that follows.
    EXPECT_EQ(received.headers.count("Authorization"), row.sent ? 1u : 0u);
    EXPECT_EQ(received.basic_credentials.value_or(""), row.credentials);
  }
}

// The transport raises no error for a status such as 500; it hands the response back and leaves
// the judgement to its caller.
TEST_F(CurlTransportTest, ErrorStatusIsAResponseWithItsBodyAndHeaders) {
  QuilService service("127.0.0.13");
  TARVIX_START_QUIL_SERVICE(service, {"--status", "500", "--hosts-json", "it broke"});
  Http::Request request;
  request.path = "/";
  // The temporary transport lives to the end of this statement, which is enough as the response is
  // returned by value.
  const Http::Response response = transport_for(service)->Get(request);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "it broke");
  // One colon: stored under the text before it, the line end removed.
  EXPECT_EQ(response.headers.at("Content-Length"), " 8");
  // The space after the colon stays part of the value, so code that reads these headers has to
  // allow for it.
  EXPECT_EQ(response.headers.at("Content-Type"), " application/json");
  // More than one colon (a time of day, a date) or none (the status line).
  EXPECT_EQ(response.headers.count("X-Time"), 0u);
  EXPECT_EQ(response.headers.count("Date"), 0u);
  for (const auto& [name, value] : response.headers) {
    EXPECT_EQ(name.find("HTTP/"), std::string::npos) << name;
  }
}

// The one header map collects the headers of the redirect answer as well as those of the final
// one, while status and body come from the final answer alone.
TEST_F(CurlTransportTest, RedirectIsFollowedAndHeadersOfEveryResponseArrive) {
  QuilService service("127.0.0.14");
  TARVIX_START_QUIL_SERVICE(service, {"--redirect-to", "/final", "--hosts-json", "done"});
  Http::Request request;
  request.path = "/start";
  const Http::Response response = transport_for(service)->Get(request);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "done");
  EXPECT_EQ(response.headers.at("X-Redirected"), " yes");
  EXPECT_EQ(response.headers.at("X-Service-Stage"), " answer");
  const auto requests = service.requests();
  // Must stop the test on a wrong count, because the next line indexes the second request.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/final");
}

TEST_F(CurlTransportTest, HttpsEndpointDoesNotFollowARedirectToPlainHttp) {
  QuilService service("127.0.0.15");
  const std::string plain_url = "http://127.0.0.15:8080/hosts";
  // The service is given a plain port too, so that a redirect followed by mistake would show up
  // among its requests with its scheme.
  TARVIX_START_QUIL_SERVICE(service, {"--redirect-to", plain_url, "--plain-port", "8080"});
  auto transport = transport_for(service, Http::Credentials{u"alice", u"secret"});
  Http::Request request;
  request.path = "/api/1/users/self/hosts";
  const Common::Error error = raised_error([&] { transport->Post(request); });
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  // A reason code is the libcurl component in the upper 16 bits combined with the CURLcode in the
  // lower ones.
  EXPECT_EQ(error.reason().code(), Http::Curl::kCurlResultComponent | 1u);  // unsupported protocol
  for (const auto& received : service.requests()) {
    EXPECT_EQ(received.scheme, "https") << "a request went out in clear to " << received.path;
  }
}

TEST_F(CurlTransportTest, UnreachableServiceRaisesTransferErrorWithLibcurlReason) {
  // Nothing listens on this address.
  auto transport = make_transport("https://127.0.0.16", "");
  Http::Request request;
  request.path = "/";
  const Common::Error error = raised_error([&] { transport->Get(request); });
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  EXPECT_EQ(HttpTest::narrow(error.text()), "HTTP transfer error");
  EXPECT_EQ(error.reason().code(), Http::Curl::kCurlResultComponent | 7u);  // could not connect
  EXPECT_FALSE(error.reason().text().empty());
  // The reason carries a site tag of its own, so the two levels of the error can be told apart.
  EXPECT_NE(error.reason().site_tag(), error.site_tag());
}

// A body cut short must fail the transfer; the part that did arrive must not be returned as a
// complete answer.
TEST_F(CurlTransportTest, ConnectionClosedInTheMiddleOfTheBodyRaisesTransferError) {
  QuilService service("127.0.0.17");
  TARVIX_START_QUIL_SERVICE(service, {"--mode", "cut-body", "--hosts-json", "[{\"host\": \"a\"}]"});
  Http::Request request;
  request.path = "/";
  auto transport = transport_for(service);
  const Common::Error error = raised_error([&] { transport->Get(request); });
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  // The component half and the result half are checked separately: the error must come from
  // libcurl with a nonzero result, but which result is left open.
  EXPECT_EQ(error.reason().code() & 0xFFFF0000u, Http::Curl::kCurlResultComponent);
  EXPECT_NE(error.reason().code(), Http::Curl::kCurlResultComponent);
}

// Transfers started at once from several threads reach the service one after
// the other: each request is the only one it has in hand.
TEST_F(CurlTransportTest, TransfersFromSeveralThreadsTakeTurns) {
  QuilService service("127.0.0.80");
  // The delay holds each request long enough for the other threads to start theirs, so without
  // turns the service would count more than one in hand.
  TARVIX_START_QUIL_SERVICE(service, {"--delay", "0.3", "--hosts-json", "turn"});
  auto transport = transport_for(service);
  Http::Request request;
  request.path = "/";
  // Sized before the threads start and never resized, so each thread can write its own element
  // without a lock. "unset" marks an element that was never written.
  std::vector<std::string> in_flight(3, "unset");
  std::vector<std::thread> threads;
  for (std::string& seen : in_flight) {
    threads.emplace_back([&] {
      try {
        seen = transport->Get(request).headers.at("X-In-Flight");
      } catch (...) {
        seen = "failed";
      }
    });
  }
  // The results and the service's request list are read only after all threads have ended.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(in_flight, std::vector<std::string>(3, " 1"));
  EXPECT_EQ(service.requests().size(), 3u);
}

TEST_F(CurlTransportTest, SlowAnswerIsWaitedFor) {
  QuilService service("127.0.0.18");
  TARVIX_START_QUIL_SERVICE(service, {"--delay", "1.5", "--hosts-json", "late"});
  Http::Request request;
  request.path = "/";
  EXPECT_EQ(transport_for(service)->Get(request).body, "late");
}

// A body of exactly 64 MiB, 67108864 bytes, is accepted, and one byte more fails the transfer. The
// endless body has no end of its own, so that row can finish only if the bound is applied while
// data arrives.
TEST_F(CurlTransportTest, BodyIsBoundedAt64MiB) {
  QuilService service("127.0.0.70");
  // The random suffix keeps runs that share the temporary directory from using the same files.
  const std::filesystem::path bodies =
      std::filesystem::temp_directory_path() / ("tarvix-bodies-" + std::to_string(std::random_device()()));
  std::filesystem::create_directory(bodies);
  const std::string at_bound = bodies / "at-bound";
  const std::string past_bound = bodies / "past-bound";
  // The numbers themselves, so that a changed bound shows here.
  constexpr std::size_t kBound = std::size_t{64} << 20;
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // service is started with it.
  std::ofstream(at_bound, std::ios::binary) << std::string(kBound, ' ');
  std::ofstream(past_bound, std::ios::binary) << std::string(kBound + 1, ' ');
  const struct {
    int line;
    std::vector<std::string> arguments;
    // Zero marks the row that must succeed.
    std::uint32_t reason;
  } rows[] = {
      {__LINE__, {"--body-file", at_bound}, 0},
      {__LINE__, {"--body-file", past_bound}, Http::Curl::kCurlResultComponent | CURLE_WRITE_ERROR},
      {__LINE__, {"--mode", "endless-body"}, Http::Curl::kCurlResultComponent | CURLE_WRITE_ERROR},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TARVIX_START_QUIL_SERVICE(service, row.arguments);
    auto transport = transport_for(service, Http::Credentials{u"alice", u"secret"});
    Http::Request request;
    request.path = "/api/1/users/self/hosts";
    // Starts at a size no row expects, so a call that never assigned it cannot pass for a full
    // body.
    std::size_t received = 1;
    const Common::Error error = raised_error([&] { received = transport->Post(request).body.size(); });
    if (row.reason == 0) {
      // The error text is printed on failure, since the code alone would not say why a body within
      // the bound was refused.
      EXPECT_FALSE(error.failed()) << Common::console_text(error);
      EXPECT_EQ(received, kBound);
    } else {
      EXPECT_EQ(error.code(), Http::Curl::kTransferError);
      EXPECT_EQ(error.reason().code(), row.reason) << Common::console_text(error);
      EXPECT_FALSE(error.reason().text().empty());
    }
    // The same service object is started again for the next row with other arguments, so it has to
    // be stopped first.
    service.stop();
  }
  std::filesystem::remove_all(bodies);
}

// The service keeps answering with redirects, so only the transport's own limit can end the
// transfer. The answer to the 30th redirected request is one redirect too many, and it raises an
// error instead of being returned as a response.
TEST_F(CurlTransportTest, RedirectLoopEndsAfter30Redirects) {
  QuilService service("127.0.0.71");
  TARVIX_START_QUIL_SERVICE(service, {"--mode", "redirect-loop"});
  auto transport = transport_for(service, Http::Credentials{u"alice", u"secret"});
  Http::Request request;
  request.path = "/api/1/users/self/hosts";
  const Common::Error error = raised_error([&] { transport->Post(request); });
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  EXPECT_EQ(error.reason().code(), Http::Curl::kCurlResultComponent | CURLE_TOO_MANY_REDIRECTS)
      << Common::console_text(error);
  // The first request and 30 redirected ones.
  EXPECT_EQ(service.requests().size(), 31u);
}

}  // namespace
