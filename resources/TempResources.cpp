// SPDX-License-Identifier: Apache-2.0
#include "resources/TempResources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "common/SiteTag.h"
#include "common/Widen.h"
#include "fs/path_resolver.h"
#include "fs/posix_dir.h"
#include "messages/Messages.h"
#include "platform/Random.h"
#include "resources/ResourceError.h"
#include "resources/ResourceStore.h"

namespace VerereruroZezediduv {

namespace {

constexpr std::uint32_t kUnit = 0x2E000024;
Common::Error internal_error(std::uint32_t site) { return Resources::resource_error(Common::site_tag(kUnit, site)); }

// The kernel's random bytes; should it fail, the C library's generator,
// seeded with the time when the source was first used.
void random_bytes(unsigned char* buffer, std::size_t count) {
  static const bool seeded = (std::srand(static_cast<unsigned>(std::time(nullptr))), true);
  (void)seeded;
  if (Platform::system_random_bytes(buffer, count)) return;
  for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<unsigned char>(std::rand());
}

}  // namespace

std::u16string random_uuid_text() {
  unsigned char bytes[16];
  random_bytes(bytes, sizeof bytes);
  const unsigned long first = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned long>(bytes[3]) << 24);
  const auto second = static_cast<unsigned short>(bytes[4] | (bytes[5] << 8));
  const auto third = static_cast<unsigned short>(((bytes[6] | (bytes[7] << 8)) & 0x0FFF) | 0x4000);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char text[37];
  std::snprintf(text, sizeof text, "%08lX-%04hX-%04hX-%02X%02X-%02X%02X%02X%02X%02X%02X", first, second, third,
                bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return Common::widen(text);
}

TempResources::TempResources() {
  std::unique_ptr<Fs::rio_dir> start(Fs::current_dir());
  if (!start) throw internal_error(1);
  std::unique_ptr<Fs::rio_dir> temp(start->special_dir(Fs::kTempDir));
  if (!temp || temp->failed()) throw Common::Error(start->error());
  start.reset();

  const std::u16string name = random_uuid_text();
  // A name that exists already is a directory someone else made and may
  // still control; any other failure (a read-only or full file system) is
  // reported as itself rather than as a missing file at the first
  // extraction. Where others may write, the name can be taken over at any
  // moment: what is read later goes through the directory held open here,
  // checked to be ours and private, never through its name.
  directory_.reset(Fs::make_private_dir(*temp, name.c_str()));
  if (!directory_) throw Common::Error(temp->error());
}

TempResources::~TempResources() {
  for (const std::u16string& name : extracted_) directory_->delete_file(name.c_str());
  directory_->remove();
}

void TempResources::extract(const char16_t* name) {
  if (!Fs::plain_name(name)) throw internal_error(2);
  // Every entry is read through the one archive and its one file position:
  // extractions on several threads (an exporter's checks) take turns.
  static std::mutex archive_reads;
  const std::lock_guard<std::mutex> lock(archive_reads);
  std::unique_ptr<Fs::i_file> resource(Resources::open_archive_resource(name));
  // The entry's own error stays behind: the report is "Internal error" alone.
  if (!resource || resource->failed()) throw internal_error(3);
  std::unique_ptr<Fs::rio_file> file(directory_->create_file(name, false));
  if (!file) throw Common::Error(directory_->error());
  std::uint64_t total = 0;
  const Common::Error failure = file->failed() ? file->error() : Fs::copy(resource.get(), file.get(), total);
  if (failure.failed()) {
    // A partial file would keep the directory from being removed.
    file.reset();
    directory_->delete_file(name);
    throw failure;
  }
  extracted_.emplace_back(name);
}

std::u16string TempResources::held_directory() const { return directory_->path(); }

}  // namespace VerereruroZezediduv
