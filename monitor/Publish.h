// SPDX-License-Identifier: Apache-2.0
#pragma once
// Publishing the report a sandboxed run wrote, a step root runs once the
// run's processes are gone (the service unit's ExecStopPost=+):
//   tarvix-monitor --publish=SOURCE --publish-to=DESTINATION
// Root acts only through descriptors, never on a path the sandbox could
// turn into a link: SOURCE is opened without following a link and without
// waiting on a FIFO, and taken only when it is a regular file of one link
// that belongs to the owner of its directory (the run's user); its bytes
// are copied into a new root-owned file, mode 0644, in DESTINATION's
// directory, which is reached without following a link anywhere on its
// path and must belong to root or to the owner of the directory above it;
// the copy replaces DESTINATION whole (see Platform::replace_file_at), and
// SOURCE is removed. Nothing of SOURCE's owner is ever changed.

#include <string>

namespace Monitor {

// 0 when the report was published, or when there was none (a run that
// ended before its report leaves the last one in place); 3 when it was
// refused or could not be written, with one line on standard error.
int publish(const std::string& source, const std::string& destination);

}  // namespace Monitor
