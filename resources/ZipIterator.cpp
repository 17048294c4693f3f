// SPDX-License-Identifier: Apache-2.0
#include "resources/ZipIterator.h"

#include <new>

#include "common/SiteTag.h"
#include "messages/Messages.h"
#include "resources/ZipFile.h"
#include "resources/ZipRecords.h"

namespace Resources {

namespace {

// Steps through the central directory held by the archive, keeping an offset and a count rather
// than a list of entries. Sizes are read from the record when asked for, while the name is
// converted on each move. These reads do not test for null, so the current offset must be one that
// record_at accepts.
constexpr std::uint32_t kUnit = 0x2E000022;
namespace Msg = TextFormat::Msg;

Common::Error make_error(std::uint32_t site, std::uint32_t code, const char16_t* text) {
  return Common::Error(Common::site_tag(kUnit, site), code, text);
}

}  // namespace

zip_identifier* zip_identifier::clone() const { return new (std::nothrow) zip_identifier(*this); }

zip_iterator::zip_iterator(const zip_file& archive, std::size_t record_offset, std::uint32_t count)
    : archive_(archive), record_offset_(record_offset), count_(count) {
  load_name();
}

void zip_iterator::load_name() {
  Zip::CentralRecord record{archive_.record_at(record_offset_)};
  try {
    name_.assign(record.name(), record.name() + record.name_length());
  } catch (const std::bad_alloc&) {
    set_error(make_error(1, Fs::kOutOfMemory, Msg::kOutOfMemory));
  }
}

void zip_iterator::next() {
  if (failed()) return;
  if (count_ <= 1) {
    set_error(make_error(2, Fs::kEndOfFile, Msg::kEndOfFile));
    return;
  }
  // A record with a 5-byte name and no extra field or comment takes 46 + 5 = 51 bytes, so the next
  // one begins 51 bytes further on.
  const std::size_t following = record_offset_ + Zip::CentralRecord{archive_.record_at(record_offset_)}.total_size();
  // Checked before the move, so a failed step leaves the iterator on its last good record.
  if (!archive_.record_at(following)) {
    set_error(make_error(3, Fs::kCorrupted, Msg::kFileCorrupted));
    return;
  }
  record_offset_ = following;
  --count_;
  load_name();
}

Fs::file_identifier* zip_iterator::identifier() { return new (std::nothrow) zip_identifier(record_offset_, count_); }

const char16_t* zip_iterator::name() { return name_.c_str(); }

std::uint64_t zip_iterator::size() {
  return Zip::CentralRecord{archive_.record_at(record_offset_)}.uncompressed_size();
}

std::uint64_t zip_iterator::stored_size() {
  return Zip::CentralRecord{archive_.record_at(record_offset_)}.compressed_size();
}

}  // namespace Resources
