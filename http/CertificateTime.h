// SPDX-License-Identifier: Apache-2.0
#pragma once
// The dates of a certificate as libcurl writes them in its certificate
// information: OpenSSL's form "Feb  2 15:22:49 2027 GMT" (seconds may carry
// a fraction) or the form of libcurl's own decoder, "2027-02-02 15:22:49
// GMT". Both are UTC.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Http {

// Unix time of the text, fractions of a second dropped; absent when the
// text is neither form or names no real date.
std::optional<std::int64_t> ParseCertificateTime(std::string_view text);

}  // namespace Http
