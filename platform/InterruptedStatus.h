// SPDX-License-Identifier: Apache-2.0
#pragma once
// How a run that an interrupt signal ended exits: 128 + the signal's number,
// as the shells report a process that signal killed.

namespace Platform {

// 128 + the first interrupt signal that arrived (see Interrupts.h); 128
// when none has.
int interrupted_status() noexcept;

}  // namespace Platform
