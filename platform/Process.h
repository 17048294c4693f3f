// SPDX-License-Identifier: Apache-2.0
#pragma once
// Process-level operations.

#include <cstdint>
#include <string>

namespace Platform {

// Ends the process at once with the status, printing nothing and running no
// exit-time code (no core dump either).
[[noreturn]] void exit_silently(int status);

// Opens /dev/null on each of standard input, output and error that is
// closed, as daemons and setuid programs do: otherwise the next file opened
// (the resource archive) would take its number and be read as the typed
// password or written as the report. Must run before anything opens a file.
void open_closed_standard_descriptors() noexcept;

// From here on the process holds secrets (the password, the sign-in header):
// a crash must not write them into a core file, and no other process of the
// user may attach to read them.
void disable_core_dumps() noexcept;

// Raises the soft limit on open descriptors to the hard limit, so that a
// run may hold as many connections as the system lets it. Returns the soft
// limit then in force (the old one when it cannot be raised), UINT64_MAX
// for no limit. Makes no call that changes a limit when soft and hard are
// equal already, as a service manager that sets both leaves them.
std::uint64_t raise_open_file_limit() noexcept;

// The soft limit on open descriptors, and setting it (up to the hard limit),
// for tests that run a process short of descriptors. The getter returns
// UINT64_MAX for no limit.
std::uint64_t open_file_limit() noexcept;
bool set_open_file_limit(std::uint64_t soft) noexcept;

// The system's error code of the last failed call on this thread.
int last_error() noexcept;

// The value of the environment variable, empty when it is not set.
std::string environment_value(const char* name);

}  // namespace Platform
