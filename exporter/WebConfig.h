// SPDX-License-Identifier: Apache-2.0
#pragma once
// --web-config: who may scrape, in the file format Prometheus' own
// exporters read:
//   tls_server_config:
//     cert_file: server.pem     # relative paths: from the file's directory
//     key_file: server-key.pem
//   basic_auth_users:
//     prometheus: $2y$10$...    # a bcrypt hash of the password
// Any other key is refused rather than ignored, so that a setting this
// exporter does not know (a client certificate rule, say) is never taken
// for one it keeps. Hashes must be bcrypt ("$2a$", "$2b$", "$2y$") that
// the system's crypt accepts, of a cost up to 12: every request with
// credentials computes one.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Exporter {

struct WebSettings {
  std::optional<std::string> cert_file;  // both or neither
  std::optional<std::string> key_file;
  std::map<std::string, std::string> users;  // name -> password hash
};

// The settings of the file's text; nullopt with problem set when it is not
// YAML of the format above.
std::optional<WebSettings> parse_web_settings(std::string_view text, std::string& problem);

struct WebConfig {
  std::optional<std::string> certificate_pem;  // with key_pem: serve TLS
  std::optional<std::string> key_pem;
  std::map<std::string, std::string> users;  // none: anyone may scrape
};

// The file at path, its certificate and key read; nullopt with problem set.
std::optional<WebConfig> load_web_config(const std::string& path, std::string& problem);

}  // namespace Exporter
