// SPDX-License-Identifier: Apache-2.0
#pragma once
// Moves the calling process into a network namespace of its own with its
// loopback interface up, so that tests binding fixed loopback addresses and
// port 443 never meet those of another test run on the same machine. The
// process and everything it starts afterwards see only that loopback
// (127.0.0.0/8 and ::1) and no other interface.
//
// Making a namespace needs CAP_SYS_ADMIN (root). Where the system refuses
// one, the process stays in the shared network and the call returns false
// with the system's reason in why_not. Once the namespace is made, a
// loopback that cannot be brought up ends the process with status 125: no
// test could run there. Call it before starting threads; the namespace is
// the calling thread's.

#include <string>

namespace TestSupport {

bool enter_own_network(std::string& why_not);

}  // namespace TestSupport
