// SPDX-License-Identifier: Apache-2.0
#include "exporter/WebConfig.h"

#include <yaml-cpp/yaml.h>

#include <cctype>

#include "exporter/SmallFile.h"
#include "platform/PasswordHash.h"

namespace Exporter {

namespace {

// Every request with credentials pays for one hash: 2^12 rounds take about
// a quarter of a second.
constexpr int kMaxBcryptCost = 12;

// "$2y$NN$...", its cost read before crypt is asked to spend it.
std::optional<int> bcrypt_cost(const std::string& hash) {
  // The size is tested first because the checks below index up to hash[6].
  const bool method = hash.size() > 7 && hash.compare(0, 2, "$2") == 0 &&
                      (hash[2] == 'a' || hash[2] == 'b' || hash[2] == 'y') && hash[3] == '$' && hash[6] == '$';
  if (!method || !std::isdigit(static_cast<unsigned char>(hash[4])) ||
      !std::isdigit(static_cast<unsigned char>(hash[5])))
    return std::nullopt;
  // For "$2y$10$..." the digits '1' and '0' give 1 * 10 + 0 = 10.
  return (hash[4] - '0') * 10 + (hash[5] - '0');
}

// The map's string value under key, or a problem.
bool text_value(const YAML::Node& node, const std::string& where, std::string& value, std::string& problem) {
  // A key with nothing after it holds a YAML null, which is not a scalar, so it is refused like a
  // list or a map. A number is a scalar and passes as its text.
  if (!node.IsScalar() || node.Scalar().empty()) {
    problem = where + " must be a non-empty text";
    return false;
  }
  value = node.Scalar();
  return true;
}

bool read_tls(const YAML::Node& tls, WebSettings& settings, std::string& problem) {
  if (!tls.IsMap()) {
    problem = "tls_server_config must be a map";
    return false;
  }
  for (const auto& entry : tls) {
    // A key that is itself a list or a map makes as() throw; parse_web_settings catches that and
    // reports it.
    const std::string key = entry.first.as<std::string>();
    std::string value;
    if (key != "cert_file" && key != "key_file") {
      problem = "tls_server_config: " + key + " is not supported (only cert_file and key_file)";
      return false;
    }
    if (!text_value(entry.second, "tls_server_config: " + key, value, problem)) return false;
    (key == "cert_file" ? settings.cert_file : settings.key_file) = value;
  }
  // Tested after the loop, since the two keys may come in either order. An empty map fails here
  // too, and load_web_config relies on the pair being complete.
  if (!settings.cert_file || !settings.key_file) {
    problem = "tls_server_config needs both cert_file and key_file";
    return false;
  }
  return true;
}

bool read_users(const YAML::Node& users, WebSettings& settings, std::string& problem) {
  if (!users.IsMap()) {
    problem = "basic_auth_users must be a map of user names to bcrypt hashes";
    return false;
  }
  for (const auto& entry : users) {
    const std::string user = entry.first.as<std::string>();
    std::string hash;
    // Basic credentials are sent as "name:password" and split at the first ':', so a name holding
    // one could never match.
    if (user.empty() || user.find(':') != std::string::npos) {
      problem = "basic_auth_users: a user name must be non-empty and without ':'";
      return false;
    }
    if (!text_value(entry.second, "basic_auth_users: " + user, hash, problem)) return false;
    const std::optional<int> cost = bcrypt_cost(hash);
    // Comes before hash_is_usable, so a hash of cost 14, which takes 2^14 rounds or four times
    // those of cost 12, is refused without being computed.
    if (cost && *cost > kMaxBcryptCost) {
      problem = "basic_auth_users: the hash of " + user + " has the cost " + std::to_string(*cost) +
                ", more than every request can pay (at most " + std::to_string(kMaxBcryptCost) + ")";
      return false;
    }
    // Without a cost the hash is not in bcrypt form, and the || keeps it from reaching
    // hash_is_usable at all.
    if (!cost || !Platform::hash_is_usable(hash)) {
      problem = "basic_auth_users: the hash of " + user + " is not a bcrypt hash ($2y$...) that crypt accepts";
      return false;
    }
    settings.users[user] = hash;
  }
  return true;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // "conf/web.yml" gives "conf" and "web.yml" gives ".". For "/web.yml" the slash is at 0, and
  // keeping one character gives "/" instead of an empty string.
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string beside(const std::string& directory, const std::string& path) {
  return path.starts_with('/') ? path : directory + "/" + path;
}

}  // namespace

std::optional<WebSettings> parse_web_settings(std::string_view text, std::string& problem) {
  WebSettings settings;
  try {
    const YAML::Node root = YAML::Load(std::string(text));
    // An empty file, or one of comments alone, is valid: no TLS and no users.
    if (root.IsNull()) return settings;
    if (!root.IsMap()) {
      problem = "the file must hold a map";
      return std::nullopt;
    }
    for (const auto& entry : root) {
      const std::string key = entry.first.as<std::string>();
      bool usable = false;
      if (key == "tls_server_config") usable = read_tls(entry.second, settings, problem);
      else if (key == "basic_auth_users") usable = read_users(entry.second, settings, problem);
      else problem = key + " is not supported (only tls_server_config and basic_auth_users)";
      // The first entry that fails ends the parse, so problem describes that one and no
      // half-filled settings get out.
      if (!usable) return std::nullopt;
    }
  } catch (const YAML::Exception& error) {
    // yaml-cpp counts lines from 0, hence the + 1.
    problem = "not YAML: " + error.msg + " (line " + std::to_string(error.mark.line + 1) + ")";
    return std::nullopt;
  }
  return settings;
}

std::optional<WebConfig> load_web_config(const std::string& path, std::string& problem) {
  const std::optional<std::string> text = read_small_file(path, problem);
  if (!text) return std::nullopt;
  const std::optional<WebSettings> settings = parse_web_settings(*text, problem);
  if (!settings) {
    // The parser knows only the text, so the path is added here; problems from read_small_file
    // name their file already.
    problem = path + ": " + problem;
    return std::nullopt;
  }
  WebConfig config;
  config.users = settings->users;
  // Testing cert_file is enough: read_tls accepts both names or fails, so key_file can be
  // dereferenced below.
  if (settings->cert_file) {
    const std::string directory = directory_of(path);
    config.certificate_pem = read_small_file(beside(directory, *settings->cert_file), problem);
    if (!config.certificate_pem) return std::nullopt;
    config.key_pem = read_small_file(beside(directory, *settings->key_file), problem);
    if (!config.key_pem) return std::nullopt;
  }
  return config;
}

}  // namespace Exporter
