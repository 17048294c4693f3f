// SPDX-License-Identifier: Apache-2.0
#pragma once
// Settings files read whole: an account's settings, the web configuration,
// its certificate and key.

#include <optional>
#include <string>

namespace Exporter {

// The file's bytes; nullopt with problem set ("cannot open FILE (reason)")
// when it cannot be read or holds more than 1 MiB.
std::optional<std::string> read_small_file(const std::string& path, std::string& problem);

}  // namespace Exporter
