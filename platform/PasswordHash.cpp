// SPDX-License-Identifier: Apache-2.0
#include "platform/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>

namespace Platform {

namespace {

// The hash of password under setting, empty when crypt refuses the setting
// (libxcrypt then answers with a text that starts with '*').
std::string hashed(std::string_view password, const std::string& setting) {
  const std::string phrase(password);
  if (phrase.find('\0') != std::string::npos) return "";
  // crypt_data is tens of kilobytes: too large for a thread's stack.
  const auto state = std::make_unique<crypt_data>();
  const char* result = crypt_r(phrase.c_str(), setting.c_str(), state.get());
  std::string text = result == nullptr || result[0] == '*' ? "" : result;
  // The state holds the password's key schedule.
  explicit_bzero(state.get(), sizeof(crypt_data));
  return text;
}

bool same_in_constant_time(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
  return difference == 0;
}

}  // namespace

bool password_matches_hash(std::string_view password, const std::string& hash) {
  const std::string computed = hashed(password, hash);
  return !computed.empty() && same_in_constant_time(computed, hash);
}

bool hash_is_usable(const std::string& hash) { return !hashed("", hash).empty(); }

}  // namespace Platform
