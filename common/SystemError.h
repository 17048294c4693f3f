// SPDX-License-Identifier: Apache-2.0
#pragma once
// Errors built from the system's last error code (errno), for the layers
// that call the operating system.
//
// The code is mapped to one of the file-system codes with its catalog text
// when the table knows it; otherwise the caller's default code and text
// stand. The record names the failed function (and the file it worked on),
// and the errno value is attached as its reason (a system_code record).

#include <cstdint>

#include "common/Error.h"

namespace Common {

Error from_last_error(std::uint64_t site_tag, const char* function, std::uint32_t default_code,
                      const char16_t* default_text) noexcept;
Error from_last_error(std::uint64_t site_tag, const char* function, const char16_t* filename,
                      std::uint32_t default_code, const char16_t* default_text) noexcept;
// The same record with the caller's code and text whatever errno holds, for
// a failure the caller knows the table would misname.
Error with_last_error(std::uint64_t site_tag, const char* function, const char16_t* filename, std::uint32_t code,
                      const char16_t* text) noexcept;

// The same two from an errno value the caller read right after the failing
// call, for callers that build something (a path to name) before the error:
// an allocation may change errno.
Error from_system_error(std::uint64_t site_tag, int system_code, const char* function, const char16_t* filename,
                        std::uint32_t default_code, const char16_t* default_text) noexcept;
Error with_system_error(std::uint64_t site_tag, int system_code, const char* function, const char16_t* filename,
                        std::uint32_t code, const char16_t* text) noexcept;

}  // namespace Common
