// SPDX-License-Identifier: Apache-2.0
#pragma once
// A file that takes the place of path whole, as replace_file() does
// (platform/Files.h), for contents written piece by piece: the pieces go to
// a new file beside path, which commit() pushes to the device and renames
// over path. Without a commit, or when any step failed, the new file is
// removed and path is left as it was; the last error (Platform::last_error)
// tells the first failure.

#include <string>
#include <string_view>

namespace Platform {

class ReplacingFile {
 public:
  explicit ReplacingFile(const char* path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // False once a step has failed; what follows does nothing.
  bool write(std::string_view contents);
  bool commit();

 private:
  void fail();

  std::string path_;
  std::string temporary_;
  int file_ = -1;
  int failure_ = 0;
  bool committed_ = false;
};

}  // namespace Platform
