// SPDX-License-Identifier: Apache-2.0
#include "platform/ReplacingFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Files.h"

namespace Platform {

// Beside the target, so the rename stays inside one file system; the
// suffix keeps a collector that reads "*.prom" away from the half-written
// file. Readable by all: a collector of another user reads it.
ReplacingFile::ReplacingFile(const char* path) : path_(path), temporary_(path_ + ".XXXXXX") {
  file_ = mkostemp(temporary_.data(), O_CLOEXEC);
  if (file_ < 0) {
    failure_ = errno;
    temporary_.clear();
  } else if (fchmod(file_, 0644) != 0) {
    fail();
  }
}

ReplacingFile::~ReplacingFile() {
  if (file_ >= 0) close_file(file_);
  if (!committed_ && !temporary_.empty()) unlink(temporary_.c_str());
  if (failure_ != 0) errno = failure_;
}

void ReplacingFile::fail() {
  if (failure_ == 0) failure_ = errno != 0 ? errno : EIO;
}

bool ReplacingFile::write(std::string_view contents) {
  while (failure_ == 0 && !contents.empty()) {
    const long count = write_file(file_, contents.data(), contents.size());
    if (count <= 0) {
      fail();
    } else {
      contents.remove_prefix(static_cast<std::size_t>(count));
    }
  }
  return failure_ == 0;
}

bool ReplacingFile::commit() {
  if (failure_ == 0 && !sync_file(file_)) fail();
  if (file_ >= 0) close_file(file_);
  file_ = -1;
  if (failure_ == 0 && rename(temporary_.c_str(), path_.c_str()) != 0) fail();
  committed_ = failure_ == 0;
  if (!committed_) {
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    errno = failure_;
  }
  return committed_;
}

}  // namespace Platform
