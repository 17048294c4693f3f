// SPDX-License-Identifier: Apache-2.0
// Quil::QuilApi against the real local HTTPS service.

#include "http/QuilApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/CurlTransport.h"
#include "http/HostsAnswer.h"
#include "messages/Messages.h"
#include "tests/http/HttpTestSupport.h"
#include "tests/support/QuilService.h"

namespace {

using HttpTest::narrow;
using HttpTest::raised_error;
using TestSupport::QuilService;

// Runs QuilApi::GetHosts over HTTPS against a local QuilService and checks the hosts or the error
// that comes out, and in some tests the requests the service recorded. Each test takes a loopback
// address of its own and starts the service with arguments that set its login, certificate, status
// or body. The client is then built from the started service's URL and certificate directory.
// Table tests start the same service object again for each row, with a new client.
const std::vector<std::string> kAliceOnly = {"--login", "alice", "--password", "secret"};

// Takes arguments by value, so the shared kAliceOnly stays unchanged while the extra options are
// added behind it.
std::vector<std::string> with(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// The default password matches kAliceOnly; passing another one is how a test provokes a refusal.
Quil::QuilApi client_for(const QuilService& service, const std::u16string& password = u"secret") {
  return Quil::QuilApi(Http::Endpoint{service.url(), 443}, Http::Credentials{u"alice", password},
                       service.cert_dir());
}

TEST(QuilApi, GetHostsReadsTheHostsInTheirOrder) {
  QuilService service("127.0.0.30");
  TARVIX_START_QUIL_SERVICE(
      service, with(kAliceOnly, {"--hosts-json",
                                 R"([{"host": "b.example", "name": "B", "port": 22},
                                     {"host": "a.example", "port": 443.0},
                                     {"host": "10.0.0.1", "name": "no port"}])"}));
  std::vector<Quil::Host> hosts(1, Quil::Host{"wrong", "wrong", 1, "1"});
  hosts = client_for(service).GetHosts();
  ASSERT_EQ(hosts.size(), 3u);
  EXPECT_EQ(hosts[0].host, "b.example");
  EXPECT_EQ(hosts[0].name, "B");
  EXPECT_EQ(hosts[0].port, 22u);
  EXPECT_EQ(hosts[1].host, "a.example");
  EXPECT_EQ(hosts[1].name, "");
  EXPECT_EQ(hosts[1].port, 443u);
  EXPECT_EQ(hosts[2].host, "10.0.0.1");
  EXPECT_EQ(hosts[2].port, 0u);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/api/1/users/self/hosts");
  EXPECT_EQ(requests[0].headers.at("Content-Length"), "0");
  EXPECT_EQ(requests[0].basic_credentials.value_or(""), "alice:secret");
}

TEST(QuilApi, WrongPasswordIsRefusedWithTheCredentialsError) {
  QuilService service("127.0.0.31");
  TARVIX_START_QUIL_SERVICE(service, kAliceOnly);
  auto api = client_for(service, u"not the password");
  const Common::Error error = raised_error([&] { api.GetHosts(); });
  EXPECT_EQ(error.code(), Quil::kCredentialsError);
  EXPECT_EQ(error.text(), TextFormat::Msg::kCredentialsIncorrect.text());
}

// 401 has an error code of its own, while 406, 503 and 500 share one and differ in text; 500 gets
// the general text with the number in it. 399 lies just below the error range and must raise
// nothing, hence code 0 and no text.
TEST(QuilApi, ErrorStatusesBecomeServiceErrors) {
  QuilService service("127.0.0.32");
  const struct {
    int line;
    const char* status;
    std::uint32_t code;
    std::string text;
  } rows[] = {
      {__LINE__, "401", Quil::kCredentialsError,
       "The credentials are incorrect. Ensure that you have not specified the administrator "
       "credentials."},
      {__LINE__, "406", Quil::kServiceStatusError,
       "Enter the backup account credentials. Do not enter the administrator credentials."},
      {__LINE__, "503", Quil::kServiceStatusError, "The service is unavailable."},
      {__LINE__, "500", Quil::kServiceStatusError,
       "An unexpected error has occurred. HTTP response code: 500."},
      {__LINE__, "399", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TARVIX_START_QUIL_SERVICE(service, {"--status", row.status});
    auto api = client_for(service);
    const Common::Error error = raised_error([&] { api.GetHosts(); });
    EXPECT_EQ(error.code(), row.code) << Common::console_text(error);
    EXPECT_EQ(narrow(error.text()), row.text);
  }
}

TEST(QuilApi, RedirectEndingInSuccessGivesTheHosts) {
  QuilService service("127.0.0.33");
  TARVIX_START_QUIL_SERVICE(
      service, with(kAliceOnly, {"--redirect-to", "/api/2/hosts", "--hosts-json",
                                 R"([{"host": "moved.example", "port": 1}])"}));
  const auto hosts = client_for(service).GetHosts();
  ASSERT_EQ(hosts.size(), 1u);
  EXPECT_EQ(hosts[0].host, "moved.example");
  // The original request and the one that followed the redirect.
  EXPECT_EQ(service.requests().size(), 2u);
}

// An empty body is a fault, but the JSON values [] and null are valid answers without hosts.
TEST(QuilApi, BodyThatIsNotAHostsListIsAParseErrorAndEmptyJsonGivesNoHosts) {
  QuilService service("127.0.0.34");
  const struct {
    int line;
    const char* body;
    std::uint32_t code;
  } rows[] = {
      {__LINE__, "", Quil::kJsonParseError},
      {__LINE__, "<html>Service</html>", Quil::kJsonParseError},
      {__LINE__, "{\"host\": \"a\"}", Quil::kJsonParseError},
      {__LINE__, "[]", 0},
      {__LINE__, "null", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    TARVIX_START_QUIL_SERVICE(service, {"--hosts-json", row.body});
    auto api = client_for(service);
    // Starts with one default host, so that empty() below proves the assignment took place.
    std::vector<Quil::Host> hosts(1);
    const Common::Error error = raised_error([&] { hosts = api.GetHosts(); });
    EXPECT_EQ(error.code(), row.code);
    if (row.code == 0) {
      EXPECT_TRUE(hosts.empty());
    } else {
      // rfind from position 0 can match only at the start, so this tests for the prefix and leaves
      // the rest of the message open.
      EXPECT_EQ(narrow(error.text()).rfind("Failed to parse json: ", 0), 0u) << narrow(error.text());
    }
  }
}

TEST(QuilApi, UntrustedServiceIsATransferError) {
  QuilService service("127.0.0.35");
  TARVIX_START_QUIL_SERVICE(service, with(kAliceOnly, {"--cert", "untrusted"}));
  auto api = client_for(service);
  const Common::Error error = raised_error([&] { api.GetHosts(); });
  EXPECT_EQ(error.code(), Http::Curl::kTransferError);
  // The upper 16 bits of the reason name libcurl as its source and the lower ones hold its result
  // code. The mask leaves that code unchecked.
  EXPECT_EQ(error.reason().code() & 0xFFFF0000u, Http::Curl::kCurlResultComponent);
  // The connection ends in the TLS handshake, before a request carrying the password is sent.
  EXPECT_TRUE(service.requests().empty());
}

}  // namespace
