// SPDX-License-Identifier: Apache-2.0
// Verification of the service's certificate: only the trust certificates the
// transport is given count, never the system's store.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "http/CurlTransport.h"
#include "http/CurlTransportComponent.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/support/QuilService.h"

namespace {

using HttpTest::raised_error;
using TestSupport::QuilService;

constexpr std::uint32_t kPeerVerificationFailed =
    Http::Curl::kCurlResultComponent | CURLE_PEER_FAILED_VERIFICATION;

Common::Error get_error(const std::string& url, const std::string& ca_dir) {
  Http::Curl::TransportComponent component(HttpTest::verifying(ca_dir));
  auto transport = component.CreateTransport(Http::Endpoint{url, 443}, {u"alice", u"secret"});
  Http::Request request;
  request.path = "/api/1/users/self/hosts";
  return raised_error([&] { transport->Post(request); });
}

TEST(TransportTls, OnlyAValidCertificateFromTheGivenCaIsAccepted) {
  QuilService service("127.0.0.20");
  const struct {
    int line;
    const char* certificate;
    std::uint32_t reason;
  } rows[] = {
      {__LINE__, "valid", 0},
      {__LINE__, "untrusted", kPeerVerificationFailed},
      {__LINE__, "wrong-host", kPeerVerificationFailed},
      {__LINE__, "expired", kPeerVerificationFailed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TARVIX_START_QUIL_SERVICE(service, {"--cert", row.certificate});
    const Common::Error error = get_error(service.url(), service.cert_dir());
    if (row.reason == 0) {
      EXPECT_FALSE(error.failed()) << Common::console_text(error);
      continue;
    }
    EXPECT_EQ(error.code(), Http::Curl::kTransferError);
    EXPECT_EQ(error.reason().code(), row.reason) << Common::console_text(error);
    EXPECT_FALSE(error.reason().text().empty());
    // The refused service never saw the credentials.
    EXPECT_TRUE(service.requests().empty());
  }
}

// Set in the child run that has the system store replaced.
constexpr char kInsideVariable[] = "TARVIX_TEST_SYSTEM_STORE";

// libcurl's built-in default bundle is the system's store. Inside a private
// mount namespace, a copy of that bundle with the issuing test CA added is
// mounted over it: a plain libcurl handle then trusts the service, while the
// transport, which clears the default bundle, must refuse it.
TEST(TransportTls, CaTrustedOnlyByTheSystemStoreIsRefused) {
  if (const char* inside = std::getenv(kInsideVariable)) {
    const std::string url = inside;
    const std::string ca_dir = std::getenv("TARVIX_TEST_CA_DIR");
    CURL* plain = curl_easy_init();
    curl_easy_setopt(plain, CURLOPT_URL, (url + "/").c_str());
    curl_easy_setopt(plain, CURLOPT_NOBODY, 1L);
    EXPECT_EQ(curl_easy_perform(plain), CURLE_OK) << "the system store does not hold the test CA";
    curl_easy_cleanup(plain);

    const Common::Error error = get_error(url, ca_dir);
    EXPECT_EQ(error.code(), Http::Curl::kTransferError);
    EXPECT_EQ(error.reason().code(), kPeerVerificationFailed) << Common::console_text(error);
    return;
  }

  const std::filesystem::path system_bundle = "/etc/ssl/certs/ca-certificates.crt";
  if (!std::filesystem::exists(system_bundle)) GTEST_SKIP() << "no system CA bundle";
  QuilService service("127.0.0.21");
  TARVIX_START_QUIL_SERVICE(service, {"--cert", "untrusted"});
  const std::string bundle = service.scratch_path("system-bundle.crt");
  std::ofstream(bundle) << TestSupport::read_file(system_bundle.string())
                        << TestSupport::read_file(service.cert_dir() + "/issuer-ca.pem");
  const std::string replace_store =
      "unshare -m sh -c 'mount --bind \"$0\" " + system_bundle.string() + " && exec \"$@\"' '" +
      bundle + "' ";
  if (std::system((replace_store + "true 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "cannot mount over the system CA bundle in a private mount namespace";
  }
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command =
      replace_store + "'" + self + "' --gtest_filter=TransportTls.CaTrustedOnlyByTheSystemStoreIsRefused";
  const std::string environment = std::string(kInsideVariable) + "='" + service.url() +
                                  "' TARVIX_TEST_CA_DIR='" + service.cert_dir() + "' ";
  EXPECT_EQ(std::system((environment + command).c_str()), 0) << command;
}

TEST(TransportTls, ServiceThatNeverAnswersTheHandshakeIsGivenUpAfterTheConnectTimeout) {
  QuilService service("127.0.0.22");
  TARVIX_START_QUIL_SERVICE(service, {"--mode", "stall-handshake"});
  const auto started = std::chrono::steady_clock::now();
  const Common::Error error = get_error(service.url(), service.cert_dir());
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  EXPECT_EQ(error.reason().code(), Http::Curl::kCurlResultComponent | CURLE_OPERATION_TIMEDOUT);
  // The 20-second connect limit covers the handshake: not given up sooner
  // (a second of slack for the library's timer), and a generous upper bound.
  EXPECT_GE(waited, std::chrono::seconds(19));
  EXPECT_LT(waited, std::chrono::seconds(90));
}

}  // namespace
