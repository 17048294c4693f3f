#pragma once
// Process-level operations.

namespace Platform {

// Ends the process at once with the status, printing nothing and running no
// exit-time code (no core dump either).
[[noreturn]] void exit_silently(int status);

}  // namespace Platform
