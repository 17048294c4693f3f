// SPDX-License-Identifier: Apache-2.0
#pragma once
// SIGINT, SIGTERM, SIGHUP and SIGQUIT: instead of killing the process where
// it stands, a signal is recorded so the run can release what it built (its
// temporary directory above all) and end with status 128 + the signal.
// SIGPIPE is ignored, so a write to a closed pipe fails and is reported like
// any other failed write.
//
// The handler also writes to a pipe, which the waits of platform/Waits.h
// poll beside their descriptors, so a signal that came just before a wait
// began ends it as surely as one that comes during it. A password prompt
// with echo off gets the terminal's mode back from the handler
// (platform/QuietInput.h).

namespace Platform {

void install_interrupt_handlers();

// The first signal that arrived, or 0.
int pending_interrupt() noexcept;

// The read end of the pipe the handler marks, for a wait that polls its own
// set of descriptors: it is readable from the first interrupt signal on.
// Poll it, never read it, so that it stays readable for every later wait.
// -1 before install_interrupt_handlers.
int interrupt_descriptor() noexcept;

}  // namespace Platform
