// SPDX-License-Identifier: Apache-2.0
#pragma once
// The error a run ends in, whatever was thrown: a Common::Error as it was
// thrown, std::bad_alloc as the out-of-memory record, and anything else as
// an "Internal error" of the caller's site and code.

#include <cstdint>

#include "common/Error.h"

namespace Common {

// Only inside a catch handler: the exception being handled.
Error caught_error(std::uint64_t unexpected_site_tag, std::uint32_t unexpected_code);

}  // namespace Common
