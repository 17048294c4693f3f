// SPDX-License-Identifier: Apache-2.0
#include "monitor/Publish.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "common/VisibleText.h"
#include "platform/Files.h"
#include "platform/KnownSystemMessage.h"
#include "platform/Process.h"

namespace Monitor {

namespace {

constexpr int kPublished = 0;
constexpr int kRefused = 3;
// Far above any account's report; a source that grows past it is no report.
constexpr std::uint64_t kMaxReportBytes = 64u << 20;

// Must run before another platform call can replace the last error. An error without a known
// message gives an empty string, and the refusal then simply ends after the path.
std::string reason() {
  const std::optional<std::string> text = Platform::known_system_message(Platform::last_error());
  return text ? " (" + *text + ")" : "";
}

// why follows the path with no separator, so it has to bring its own: ": it is a symbolic link" or
// " (...)" from reason(). The constant result lets a caller print the line and return in one
// statement.
int refuse(const char* what, const std::string& path, const std::string& why) {
  std::fprintf(stderr, "tarvix-monitor: %s %s%s\n", what, Common::visible_text(path).c_str(), why.c_str());
  return kRefused;
}

// The last call failed: its reason is read before anything else may change
// it.
int refuse_failed(const char* what, const std::string& path) {
  const std::string why = reason();
  return refuse(what, path, why);
}

// Closes the descriptor it holds, whatever way the step ends.
class Held {
 public:
  // A negative descriptor is accepted, so the result of an open can be stored unchecked and tested
  // through get() afterwards.
  explicit Held(int descriptor) : descriptor_(descriptor) {}
  ~Held() {
    if (descriptor_ >= 0) Platform::close_file(descriptor_);
  }
  // Two holders of one descriptor would close it twice, and the second close could hit an
  // unrelated file that had been given the same number.
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  int get() const { return descriptor_; }
  // The caller takes over closing; the -1 left behind makes the destructor do nothing.
  int release() { return std::exchange(descriptor_, -1); }

 private:
  int descriptor_;
};

// Asks about the open descriptor, not a path, so the answer concerns the very file or directory
// that is used afterwards.
std::optional<Platform::FileStatus> status_of(int descriptor) {
  Platform::FileStatus status;
  if (!Platform::file_status(descriptor, status)) return std::nullopt;
  return status;
}

// Why the source is no report of the run's user; empty when it is one.
std::string source_fault(const Platform::FileStatus& file, const Platform::FileStatus& directory) {
  // The link count matters because a second name could tie the file to a place outside this
  // directory. The size test turns away a file already too large before any of it is read.
  if (!file.regular) return ": it is not a regular file";
  if (file.links != 1) return ": it has more than one name";
  if (file.owner != directory.owner) return ": it does not belong to the owner of its directory";
  if (file.size > kMaxReportBytes) return ": it is too large for a report";
  return "";
}

bool read_whole(int file, std::string& text) {
  char buffer[65536];
  long count = 0;
  // The file can grow after its status was taken, so the size is tested before each read: text
  // ends at most one buffer, 65536 bytes, past the limit.
  while (text.size() <= kMaxReportBytes && (count = Platform::read_file(file, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(count));
  return count == 0;
}

// The destination's directory, held, when root may write there; -1 after
// the refusal's line otherwise.
int open_collector(const std::string& destination) {
  const std::string path = Platform::path_directory(destination);
  Held directory(Platform::open_directory_without_links(path.c_str()));
  if (directory.get() < 0) {
    refuse_failed("cannot open the directory", path);
    return -1;
  }
  const Held parent(Platform::open_directory_without_links(Platform::path_directory(path).c_str()));
  const std::optional<Platform::FileStatus> held = status_of(directory.get());
  const std::optional<Platform::FileStatus> above = parent.get() >= 0 ? status_of(parent.get()) : std::nullopt;
  if (!held || !above) {
    refuse_failed("cannot examine the directory", path);
    return -1;
  }
  // Root's own directory passes whatever its parent. Otherwise the owners must match: 998 inside a
  // directory of 998 passes, 998 inside one of root is refused.
  if (held->owner != 0 && held->owner != above->owner) {
    refuse("not publishing into", path, ": it belongs to neither root nor the owner of its parent");
    return -1;
  }
  // Hands the open directory to the caller; on the earlier returns the holder closes it.
  return directory.release();
}

}  // namespace

int publish(const std::string& source, const std::string& destination) {
  // Held until the end: the source is opened, compared by owner and removed through this one
  // descriptor, so renaming the path meanwhile cannot switch directories.
  const Held source_directory(Platform::open_directory(Platform::path_directory(source).c_str()));
  if (source_directory.get() < 0) return refuse_failed("cannot open the directory of", source);
  const std::string source_name = Platform::path_name(source);
  const Held file(Platform::open_file_at_to_judge(source_directory.get(), source_name.c_str()));
  if (file.get() < 0) {
    // No source is a success, returned before the destination is even opened. These tests come
    // straight after the failed open, while the last error is still its own.
    if (Platform::names_nothing(Platform::last_error())) return kPublished;
    if (Platform::is_refused_link(Platform::last_error())) return refuse("not publishing", source, ": it is a symbolic link");
    return refuse_failed("cannot open", source);
  }
  const std::optional<Platform::FileStatus> file_status = status_of(file.get());
  const std::optional<Platform::FileStatus> directory_status = status_of(source_directory.get());
  if (!file_status || !directory_status) return refuse_failed("cannot examine", source);
  const std::string fault = source_fault(*file_status, *directory_status);
  if (!fault.empty()) return refuse("not publishing", source, fault);
  std::string report;
  if (!read_whole(file.get(), report)) return refuse_failed("cannot read", source);
  if (report.size() > kMaxReportBytes) return refuse("not publishing", source, ": it is too large for a report");

  // Opened only once the whole report is in memory, so a refused source never touches the
  // destination.
  const Held collector(open_collector(destination));
  // open_collector has already printed its line, so nothing is added here.
  if (collector.get() < 0) return kRefused;
  const std::string name = Platform::path_name(destination);
  switch (Platform::replace_file_at(collector.get(), name.c_str(), report)) {
    case Platform::Replacement::done: break;
    case Platform::Replacement::not_a_file:
      return refuse("cannot write", destination, ": it exists and is not a regular file");
    case Platform::Replacement::failed: return refuse_failed("cannot write", destination);
  }
  // Removal comes last, by name within the held directory: each refusal or failed write above
  // returns first and leaves the source in place.
  Platform::remove_file_at(source_directory.get(), source_name.c_str());
  return kPublished;
}

}  // namespace Monitor
