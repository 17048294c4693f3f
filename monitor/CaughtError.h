// SPDX-License-Identifier: Apache-2.0
#pragma once
// The error a run ends in, whatever was thrown: a Common::Error as it was
// thrown, std::bad_alloc as the out-of-memory record, and anything else as
// kUnexpectedError, which tells of the program itself (class internal).

#include <cstdint>

#include "common/Error.h"

namespace Monitor {

// An exception no part of the check raises on purpose. Not
// Resources::kResourceErrorCode, which tells of missing or damaged resources.
inline constexpr std::uint32_t kUnexpectedError = 0x660001;

// Only inside a catch handler: the exception being handled.
Common::Error caught_error();

}  // namespace Monitor
