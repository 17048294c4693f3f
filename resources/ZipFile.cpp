// SPDX-License-Identifier: Apache-2.0
#include "resources/ZipFile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/SiteTag.h"
#include "messages/Messages.h"
#include "resources/ZipEntry.h"
#include "resources/ZipIterator.h"
#include "resources/ZipRecords.h"

namespace Resources {

namespace {

// Opens a ZIP archive as a flat directory held in memory. The constructor searches backwards for
// the end record, checks it and loads the whole central directory; iterating, finding and opening
// then work on that copy through record offsets, and the archive file is read again only for an
// entry's own header and data. Lookups return objects the caller owns, or null with the reason in
// this object's error state, and a successful one clears an earlier error. Each error carries a
// site number that tells which step failed.
constexpr std::uint32_t kUnit = 0x2E000021;
namespace Msg = TextFormat::Msg;

// The end record is searched in windows of this size, overlapping by 4 so a
// signature that straddles two windows is still seen.
constexpr std::uint32_t kSearchWindow = 1024;
// The furthest back the search reaches, counted from 18 bytes before the
// end: the record's 22 bytes plus the longest comment a ZIP can hold
// (65535) cover S - 65535 .. S - 22.
constexpr std::uint64_t kSearchLimit = 65517;

Common::Error make_error(std::uint32_t site, std::uint32_t code, const char16_t* text) {
  return Common::Error(Common::site_tag(kUnit, site), code, text);
}

Common::Error corrupted(std::uint32_t site) { return make_error(site, Fs::kCorrupted, Msg::kFileCorrupted); }

Common::Error out_of_memory(std::uint32_t site) { return make_error(site, Fs::kOutOfMemory, Msg::kOutOfMemory); }

// A read of the archive file failed: 0x40001, with the file's own error as
// the reason.
Common::Error read_failed(std::uint32_t site, const Fs::ri_file& archive) {
  return make_error(site, Fs::kReadError, Msg::kReadFailed).set_reason(archive.error());
}

}  // namespace

// Failure does not stop construction: it is left in the error state with directory_ null, and
// record_at then answers null for each offset.
zip_file::zip_file(Fs::ri_file& archive) : archive_(archive) { read_central_directory(); }

// Duplicates the directory bytes but shares the archive file, which must outlive both objects. An
// error in the source is taken over as well.
zip_file::zip_file(const zip_file& source, copy_tag)
    : archive_(source.archive_),
      archive_size_(source.archive_size_),
      offset_correction_(source.offset_correction_),
      entry_count_(source.entry_count_),
      directory_size_(source.directory_size_) {
  set_error(source.error());
  if (!source.directory_) return;
  // The caller sees a missing copy and reports the lack of memory.
  directory_.reset(new (std::nothrow) unsigned char[std::max<std::uint32_t>(directory_size_, 1)]);
  if (directory_) std::memcpy(directory_.get(), source.directory_.get(), directory_size_);
}

zip_file::~zip_file() = default;

bool zip_file::find_end_record(std::uint64_t& position) {
  const std::uint64_t size = archive_size_;
  // The first window ends 18 bytes before the end of the file, so its last 4-byte candidate starts
  // at size - 22, where an end record without a comment lies.
  const std::uint64_t v = size > 18 ? size - 18 : 0;
  const std::uint64_t limit = std::min(v > 0 ? v - 1 : 0, kSearchLimit);
  std::unique_ptr<unsigned char[]> window(new (std::nothrow) unsigned char[kSearchWindow]);
  if (!window) {
    set_error(out_of_memory(2));
    return false;
  }
  // Refuses files of up to 23 bytes: size 23 gives v = 5 and limit = 4. Past this test length is
  // at least 5, so length - 4 below cannot wrap.
  if (limit <= 4) {
    set_error(corrupted(3));
    return false;
  }
  std::uint64_t reach = 4;
  do {
    // Reach goes 1024, 2044, 3064 and so on: the first window covers v - 1024 up to v, the second
    // v - 2044 up to v - 1020. The last step is cut to limit, which keeps v - reach from going
    // below zero.
    reach = std::min(reach + kSearchWindow - 4, limit);
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(reach, kSearchWindow));
    archive_.seek(v - reach);
    Fs::read_exact(archive_, window.get(), length);
    if (archive_.failed()) {
      set_error(read_failed(4, archive_));
      return false;
    }
    // Runs from the highest index down, so the signature nearest the end of the file wins. In a
    // 100-byte file with the record at 78, v is 82, reach and length are 81, and the match at
    // index 77 gives 82 - 81 + 77 = 78.
    for (std::uint32_t index = length - 4 + 1; index-- > 0;) {
      if (Zip::le32(window.get() + index) == Zip::kEndSignature) {
        position = v - reach + index;
        return true;
      }
    }
  } while (reach < limit);
  set_error(corrupted(5));
  return false;
}

void zip_file::read_central_directory() {
  archive_size_ = archive_.size();
  if (archive_.failed()) {
    set_error(read_failed(6, archive_));
    return;
  }
  std::uint64_t end_position = 0;
  if (!find_end_record(end_position)) return;

  unsigned char bytes[Zip::kEndRecordSize];
  archive_.seek(end_position);
  Fs::read_exact(archive_, bytes, sizeof bytes);
  if (archive_.failed()) {
    set_error(read_failed(7, archive_));
    return;
  }
  const Zip::EndRecord end{bytes};
  // Summed in 64 bits, since two 32-bit fields could wrap and pass the comparison with
  // end_position.
  const std::uint64_t stated_end = std::uint64_t{end.directory_offset()} + end.directory_size();
  // Accepts only an archive on a single disk with at least one entry. The last test also ensures
  // that the offset correction below is not negative.
  if (end.entries_on_disk() != end.total_entries() || end.disk() != 0 || end.directory_disk() != 0 ||
      end.total_entries() == 0 || end_position < stated_end) {
    set_error(corrupted(8));
    return;
  }
  // Every record takes at least its fixed part, so a count the directory
  // cannot hold is damage, refused before anything is sized from it.
  if (std::uint64_t{end.total_entries()} * Zip::kCentralRecordSize > end.directory_size()) {
    set_error(corrupted(23));
    return;
  }
  // The directory is taken to end where the end record begins, which allows for bytes placed
  // before the archive. With the end record at 5000, a size of 300 and a stated offset of 700, the
  // directory starts at 4700 and the correction is 4000.
  const std::uint64_t directory_start = end_position - end.directory_size();
  offset_correction_ = static_cast<std::int64_t>(directory_start) - std::int64_t{end.directory_offset()};
  entry_count_ = end.total_entries();
  directory_size_ = end.directory_size();

  std::unique_ptr<unsigned char[]> directory(
      new (std::nothrow) unsigned char[std::max<std::uint32_t>(directory_size_, 1)]);
  if (!directory) {
    set_error(out_of_memory(9));
    return;
  }
  archive_.seek(directory_start);
  Fs::read_exact(archive_, directory.get(), directory_size_);
  if (archive_.failed()) {
    set_error(read_failed(10, archive_));
    return;
  }
  // Assigned last, so a non-null directory_ means that the whole directory was read.
  directory_ = std::move(directory);
}

const unsigned char* zip_file::record_at(std::size_t offset) const noexcept {
  if (!directory_) return nullptr;
  return Zip::record_within(directory_.get(), directory_size_, offset);
}

zip_file::iterator* zip_file::iterator_at(std::size_t offset, std::uint32_t count, std::uint32_t site) {
  // The caller's site number goes into the error, so a failed iterate (11) can be told from a
  // failed iterate_from (13).
  if (!record_at(offset) || count == 0) {
    set_error(corrupted(site));
    return nullptr;
  }
  auto* position = new (std::nothrow) zip_iterator(*this, offset, count);
  if (!position) {
    set_error(out_of_memory(22));
    return nullptr;
  }
  if (position->failed()) {
    // The error must be copied before the iterator that holds it is deleted.
    set_error(position->error());
    delete position;
    return nullptr;
  }
  clear_error();
  return position;
}

zip_file::iterator* zip_file::iterate() { return iterator_at(0, entry_count_, 11); }

zip_file::iterator* zip_file::iterate_from(const Fs::file_identifier& identifier) {
  // An identifier made by another kind of directory fails this cast and is reported as not found.
  auto* entry = dynamic_cast<const zip_identifier*>(&identifier);
  if (!entry) {
    set_error(make_error(12, Fs::kNotFound, Msg::kFileNotFound));
    return nullptr;
  }
  return iterator_at(entry->record_offset(), entry->count(), 13);
}

zip_file::iterator* zip_file::find(const char16_t* name) {
  std::unique_ptr<iterator> position(iterate());
  if (!position) return nullptr;
  // A linear scan in directory order: of several entries with a matching name the first is found.
  // When the iterator fails, its error becomes this object's.
  while (!position->failed()) {
    auto& current = static_cast<zip_iterator&>(*position);
    Zip::CentralRecord record{record_at(current.record_offset())};
    if (Zip::name_matches(name, record.name(), record.name_length())) return position.release();
    position->next();
  }
  set_error(position->error());
  return nullptr;
}

Fs::si_file* zip_file::open_file(const char16_t* name, bool) {
  std::unique_ptr<iterator> position(find(name));
  if (!position) return nullptr;
  // The iterator is freed on return; the opened file does not refer to it.
  return open_file(*position);
}

Fs::si_file* zip_file::open_file(iterator& position) {
  auto* entry = dynamic_cast<zip_iterator*>(&position);
  // A foreign or failed iterator becomes a null record, which open_entry reports as an open error
  // under site 14.
  return open_entry(entry && !entry->failed() ? record_at(entry->record_offset()) : nullptr,
                    entry ? entry->record_offset() : 0, 14);
}

Fs::si_file* zip_file::open_file(const Fs::file_identifier& identifier) {
  auto* entry = dynamic_cast<const zip_identifier*>(&identifier);
  return open_entry(entry ? record_at(entry->record_offset()) : nullptr, entry ? entry->record_offset() : 0, 16);
}

Fs::si_file* zip_file::open_entry(const unsigned char* record, std::size_t offset, std::uint32_t site) {
  if (!record) {
    set_error(make_error(site, Fs::kOpenError, Msg::kOpenFailed));
    return nullptr;
  }
  // The entry keeps a reference to this object, so the zip_file must outlive each file it opens.
  auto* file = new (std::nothrow) file_in_zip(*this, offset);
  if (!file) {
    set_error(out_of_memory(15));
    return nullptr;
  }
  // This clears only the archive's error. The file may itself have failed to open, so the caller
  // must test its failed() too.
  clear_error();
  return file;
}

Fs::i_dir* zip_file::open_dir(const Fs::file_identifier&) {
  set_not_supported(Common::site_tag(kUnit, 18));
  return nullptr;
}

Fs::i_dir* zip_file::open_dir(iterator&) {
  set_not_supported(Common::site_tag(kUnit, 19));
  return nullptr;
}

Fs::i_dir* zip_file::open_dir(const char16_t* name) {
  // The archive has no subdirectories to open: only "." is accepted, and it yields an independent
  // copy that the caller owns.
  if (name[0] != u'.' || name[1] != 0) {
    set_not_supported(Common::site_tag(kUnit, 20));
    return nullptr;
  }
  auto* copy = new (std::nothrow) zip_file(*this, copy_tag{});
  // A copy without a directory means lack of memory only if the source has one; otherwise the copy
  // simply carries the source's error.
  if (!copy || (directory_ && !copy->directory_)) {
    delete copy;
    set_error(out_of_memory(21));
    return nullptr;
  }
  clear_error();
  return copy;
}

// Ignores the name and leaves the caller's pointer as it was, since one flat directory holds all
// entries.
Fs::i_dir* zip_file::open_dir_of(const char16_t*&) { return open_dir(u"."); }

// Compares object identity, so even a copy made by open_dir answers 2.
int zip_file::relation(Fs::i_dir* other) { return other == this ? 0 : 2; }

int zip_file::compare_identifiers(const Fs::file_identifier& first, const Fs::file_identifier& second) {
  auto* a = dynamic_cast<const zip_identifier*>(&first);
  auto* b = dynamic_cast<const zip_identifier*>(&second);
  // Identifiers of another type are never equal, not even to themselves.
  return a && b && *a == *b ? 0 : 1;
}

}  // namespace Resources
