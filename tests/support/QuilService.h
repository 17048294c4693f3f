// SPDX-License-Identifier: Apache-2.0
#pragma once
// Starts and stops the local storage-service stand-in (quil_service.py) for
// one test. It listens on port 443 of the loopback address the test gives,
// with a CA and certificate generated at start, and records every request
// it receives.
//
//   TestSupport::QuilService service("127.0.0.10");
//   TARVIX_START_QUIL_SERVICE(service, {"--status", "503"});
//   ... connect to service.url(), trusting service.cert_dir() ...
//   EXPECT_EQ(service.requests().size(), 1u);
//
// When port 443 cannot be bound (no privilege, address taken) the test is
// skipped with the service's message.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace TestSupport {

// One request as the service received it.
struct RecordedRequest {
  std::string scheme;  // "https", or "http" on the --plain-port listener
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
  std::string body;
  // The decoded "user:password" bytes of a Basic authorization header.
  std::optional<std::string> basic_credentials;
};

class QuilService {
 public:
  explicit QuilService(std::string address);
  ~QuilService();
  QuilService(const QuilService&) = delete;
  QuilService& operator=(const QuilService&) = delete;

  // Starts the service with these command-line arguments (besides
  // --address, --cert-dir, --record and --lifetime, which the fixture sets;
  // see quil_service.py --help) and waits until it listens. False when it
  // did not start: skip_reason() is set when port 443 could not be bound,
  // otherwise a test failure has been recorded.
  bool start(const std::vector<std::string>& arguments = {});
  // Stops the service and removes its files; start may be called again.
  void stop();

  const std::string& address() const { return address_; }
  std::string url() const { return "https://" + address_; }
  // The generated CA under OpenSSL's hashed name (a CA path for clients),
  // beside ca.pem, issuer-ca.pem and the service's own certificate.
  std::string cert_dir() const;
  // A scratch path inside the service's working directory.
  std::string scratch_path(const std::string& name) const;
  std::vector<RecordedRequest> requests() const;
  const std::string& skip_reason() const { return skip_reason_; }

 private:
  std::string address_;
  std::string work_dir_;
  std::string pid_;
  std::string skip_reason_;
};

// Reads a whole file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace TestSupport

// Starts the service or ends the test: skipped when port 443 cannot be
// bound, failed when the service does not come up for another reason.
#define TARVIX_START_QUIL_SERVICE(service, ...)                                 \
  do {                                                                        \
    if (!(service).start(__VA_ARGS__)) {                                      \
      if (!(service).skip_reason().empty()) GTEST_SKIP() << (service).skip_reason(); \
      return;                                                                 \
    }                                                                         \
  } while (0)
