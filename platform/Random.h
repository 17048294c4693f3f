// SPDX-License-Identifier: Apache-2.0
#pragma once
// The operating system's cryptographic random source.

#include <cstddef>

namespace Platform {

// Fills the buffer with random bytes from the kernel; false when the source
// cannot deliver them (the buffer's content is then unspecified).
bool system_random_bytes(void* buffer, std::size_t count);

}  // namespace Platform
