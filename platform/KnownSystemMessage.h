// SPDX-License-Identifier: Apache-2.0
#pragma once
// The operating system's text for an error code it knows, and nothing for a
// code it does not (where the C library would make up "Unknown error N").

#include <optional>
#include <string>

namespace Platform {

std::optional<std::string> known_system_message(int code);

}  // namespace Platform
