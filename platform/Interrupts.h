#pragma once
// SIGINT, SIGTERM and SIGHUP: instead of killing the process where it
// stands, a signal is recorded so the run can release what it built (its
// temporary directory above all) and end with status 128 + the signal.
// Blocking calls return early when one arrives.

namespace Platform {

void install_interrupt_handlers();

// The first signal that arrived, or 0.
int pending_interrupt() noexcept;

// While the password prompt has echo off, the handler restores it at once.
void note_echo_disabled(bool disabled) noexcept;

}  // namespace Platform
