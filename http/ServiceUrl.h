// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace Quil {

// The service URL for the address option: ASCII white space trimmed from
// both ends, one trailing "/" or "\" removed, and "https://" put in front
// unless the text already holds "://" (its scheme is then kept).
std::string NormalizeServiceUrl(std::string_view text);

}  // namespace Quil
