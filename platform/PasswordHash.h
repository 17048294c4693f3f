// SPDX-License-Identifier: Apache-2.0
#pragma once
// Password hashes of the system's crypt (libxcrypt), such as the bcrypt
// hashes ("$2b$", "$2y$") that web servers keep for their users. Each call
// has its own crypt_r state, so threads check passwords side by side.

#include <string>
#include <string_view>

namespace Platform {

// Whether the password hashes to hash; the two hashes are compared in
// constant time, so the time taken tells nothing of how much matched.
bool password_matches_hash(std::string_view password, const std::string& hash);

// Whether crypt takes hash as a setting: its method known and its form
// valid.
bool hash_is_usable(const std::string& hash);

}  // namespace Platform
