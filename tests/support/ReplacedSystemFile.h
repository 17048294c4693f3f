// SPDX-License-Identifier: Apache-2.0
#pragma once
// Shows this process a file of the system (such as /etc/hosts) with a
// content of the test's, so a test that depends on the machine's
// configuration runs the same everywhere:
//
//   TestSupport::ReplacedSystemFile hosts("/etc/hosts", "127.0.0.1 localhost\n::1 localhost\n");
//   if (!hosts.in_place()) GTEST_SKIP() << hosts.why_not();
//
// The replacement is a bind mount in a mount namespace of the process's
// own, so no other process sees it; it needs CAP_SYS_ADMIN (root). The
// mount is undone when the object goes; the namespace stays with the
// process.

#include <string>

namespace TestSupport {

class ReplacedSystemFile {
 public:
  ReplacedSystemFile(std::string path, const std::string& content);
  ~ReplacedSystemFile();
  ReplacedSystemFile(const ReplacedSystemFile&) = delete;
  ReplacedSystemFile& operator=(const ReplacedSystemFile&) = delete;

  bool in_place() const { return why_not_.empty(); }
  // Why the file could not be replaced; empty when it is.
  const std::string& why_not() const { return why_not_; }

 private:
  std::string path_;
  std::string replacement_;
  std::string why_not_;
};

}  // namespace TestSupport
