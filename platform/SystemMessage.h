#pragma once
// The operating system's own text for a system error code (errno on Linux).

#include <string>

namespace Platform {

// The C library's message for the code, as 8-bit text, unmodified.
std::string system_message(int code);

}  // namespace Platform
