// SPDX-License-Identifier: Apache-2.0
#pragma once
// The error of resources the program lacks: an entry, a name or a string
// the archive or its table should hold is missing or damaged. Nothing the
// user typed or the service sent can cause it; the program's files are
// broken, so its text is the catalog's "Internal error".

#include <cstdint>

#include "common/Error.h"

namespace Resources {

inline constexpr std::uint32_t kResourceErrorCode = 0x624E20;

Common::Error resource_error(std::uint64_t site_tag);

}  // namespace Resources
