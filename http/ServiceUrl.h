// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Quil {

// The service URL for the address option: ASCII white space trimmed from
// both ends, one trailing "/" or "\" removed, and "https://" put in front
// unless the text already holds "://" (its scheme is then kept).
std::string NormalizeServiceUrl(std::string_view text);

// The port the URL names after its host (libcurl's reading of it); absent
// when it names none or the URL cannot be read.
std::optional<std::int32_t> ServiceUrlPort(const std::string& url);

}  // namespace Quil
