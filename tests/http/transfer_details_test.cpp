// SPDX-License-Identifier: Apache-2.0
// What a transfer leaves in the options' details, against the real local
// service, and the CA bundle trusted in place of the CA path.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "http/CurlTransport.h"
#include "http/CurlTransportComponent.h"
#include "http/TransferDetails.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/support/QuilService.h"

namespace {

using HttpTest::raised_error;
using TestSupport::QuilService;

constexpr std::int64_t kDay = 86400;

std::int64_t now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct Sent {
  Common::Error error;
  Http::Response response;
};

Sent post(const std::shared_ptr<const Http::Curl::GlobalOptions>& options, const std::string& url) {
  Http::Curl::TransportComponent component(options);
  auto transport = component.CreateTransport(Http::Endpoint{url, 443}, {u"alice", u"secret"});
  Http::Request request;
  request.path = "/api/1/users/self/hosts";
  Sent sent;
  sent.error = raised_error([&] { sent.response = transport->Post(request); });
  return sent;
}

std::shared_ptr<Http::Curl::GlobalOptions> watching(const std::string& ca_dir, Http::TransferDetails& details) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->caPath = ca_dir;
  options->details = &details;
  return options;
}

TEST(TransferDetails, ChainAsPresentedWithTheIntermediateExpiringFirst) {
  QuilService service("127.0.0.60");
  TARVIX_START_QUIL_SERVICE(service, {"--valid-days", "100", "--intermediate-days", "9"});
  Http::TransferDetails details;
  details.chain.resize(5);
  const Sent sent = post(watching(service.cert_dir(), details), service.url());
  ASSERT_FALSE(sent.error.failed()) << Common::console_text(sent.error);
  ASSERT_EQ(details.chain.size(), 2u);
  EXPECT_EQ(details.chain[0].subject, "CN = 127.0.0.60");
  EXPECT_EQ(details.chain[0].issuer, "CN = Tarvix test CA intermediate");
  EXPECT_EQ(details.chain[1].subject, "CN = Tarvix test CA intermediate");
  EXPECT_EQ(details.chain[1].issuer, "CN = Tarvix test CA");
  ASSERT_TRUE(details.chain[0].notAfter && details.chain[1].notAfter);
  // Generous bounds for the time the service took to start.
  EXPECT_NEAR(static_cast<double>(*details.chain[0].notAfter - now()), 100.0 * kDay, 600);
  EXPECT_NEAR(static_cast<double>(*details.chain[1].notAfter - now()), 9.0 * kDay, 600);
  EXPECT_EQ(Http::EarliestExpiry(details.chain), &details.chain[1]);
}

TEST(TransferDetails, RefusedSignInKeepsItsCertificateAndEveryStepInOrder) {
  QuilService service("127.0.0.61");
  TARVIX_START_QUIL_SERVICE(service, {"--login", "alice", "--password", "other"});
  Http::TransferDetails details;
  const Sent sent = post(watching(service.cert_dir(), details), service.url());
  ASSERT_FALSE(sent.error.failed());
  EXPECT_EQ(sent.response.status, 401);
  ASSERT_EQ(details.chain.size(), 1u);
  EXPECT_EQ(details.chain[0].issuer, "CN = Tarvix test CA");
  const Http::TransferTimes& times = details.times;
  ASSERT_TRUE(times.resolved && times.connected && times.tlsDone && times.firstByte && times.total);
  EXPECT_LE(*times.resolved, *times.connected);
  EXPECT_LE(*times.connected, *times.tlsDone);
  EXPECT_LE(*times.tlsDone, *times.firstByte);
  EXPECT_LE(*times.firstByte, *times.total);
}

TEST(TransferDetails, FailedTransferLeavesTheStepsItReachedAndNoCertificate) {
  QuilService service("127.0.0.62");
  const struct {
    int line;
    const char* certificate;
  } rows[] = {
      {__LINE__, "expired"},
      {__LINE__, "untrusted"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TARVIX_START_QUIL_SERVICE(service, {"--cert", row.certificate});
    Http::TransferDetails details;
    details.chain.resize(3);
    const Sent sent = post(watching(service.cert_dir(), details), service.url());
    EXPECT_EQ(sent.error.reason().code(), Http::Curl::kCurlResultComponent | CURLE_PEER_FAILED_VERIFICATION);
    EXPECT_TRUE(details.chain.empty());
    EXPECT_TRUE(details.times.resolved.has_value());
    EXPECT_TRUE(details.times.total.has_value());
    EXPECT_FALSE(details.times.tlsDone.has_value());
    EXPECT_FALSE(details.times.firstByte.has_value());
  }
  // Nobody listens on the address: not even a connection.
  service.stop();
  Http::TransferDetails details;
  details.times.connected = 1000;
  const Sent sent = post(watching("", details), "https://127.0.0.62");
  EXPECT_EQ(sent.error.reason().code(), Http::Curl::kCurlResultComponent | CURLE_COULDNT_CONNECT);
  EXPECT_TRUE(details.times.resolved.has_value());
  EXPECT_FALSE(details.times.connected.has_value());
}

TEST(TransferDetails, CaBundleIsTrustedInPlaceOfTheCaPath) {
  QuilService service("127.0.0.63");
  TARVIX_START_QUIL_SERVICE(service, {"--ca-name", "Tarvix foreign CA"});
  const std::string foreign = TestSupport::read_file(service.cert_dir() + "/ca.pem");
  TARVIX_START_QUIL_SERVICE(service);
  const std::string ca = TestSupport::read_file(service.cert_dir() + "/ca.pem");
  ASSERT_FALSE(ca.empty() || foreign.empty() || ca == foreign);
  const struct {
    int line;
    std::string bundle;
    bool trusted;
  } rows[] = {
      {__LINE__, ca, true},
      {__LINE__, foreign + ca, true},
      // The CA path trusts the service; the bundle that replaces it does not.
      {__LINE__, foreign, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    auto options = std::make_shared<Http::Curl::GlobalOptions>();
    options->caPath = service.cert_dir();
    options->caBundle = row.bundle;
    const Sent sent = post(options, service.url());
    EXPECT_EQ(sent.error.failed(), !row.trusted) << Common::console_text(sent.error);
  }
}

}  // namespace
