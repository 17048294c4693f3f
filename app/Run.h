// SPDX-License-Identifier: Apache-2.0
#pragma once
// The check run: parse the options, sign in, get the account's hosts and
// probe every address of every host. Returns the process exit status:
//   0  every host was checked (whatever the results), or the list was empty
//   1  no login; the usage text was printed
//   2  an error ended the run; its report was printed (on standard error
//      when standard output could not be written)
//   128 + n  signal n interrupted the run

#include <string>
#include <vector>

namespace App {

// The arguments after the program path, as the system's bytes (UTF-8; a
// byte that is not valid UTF-8 keeps its value as one unit).
int run(const std::vector<std::string>& arguments);

// Writes the usage text to standard output; a Common::Error when standard
// output cannot be written.
void PrintUsage();

}  // namespace App
