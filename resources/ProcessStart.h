// SPDX-License-Identifier: Apache-2.0
#pragma once
// What every executable of the project does during static initialisation,
// before any other static object can read a message.

namespace Resources {

// Names the program in the lines the resources layer writes itself
// (program_name: a literal), fills in closed standard descriptors before
// the first file is opened, loads the message catalog (the process ends
// with status 3 when it cannot), and has ICU's data read from the resources
// by the first ICU call. Unpacking that data here would cost every run several milliseconds
// and megabytes, though most runs never call ICU.
void start_process(const char* program_name);

}  // namespace Resources
