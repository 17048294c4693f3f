// SPDX-License-Identifier: Apache-2.0
#include "resources/BinaryXml.h"

#include <algorithm>

#include "common/SiteTag.h"
#include "messages/Messages.h"
#include "resources/XmlUtf8.h"

namespace Resources {

namespace {

// Decodes both binary XML layouts by recursive descent, reporting each piece to events_ as soon as
// it is read. The two readers differ only in layout; integers, strings and interned names come
// from the shared base, which charges each byte against one budget for the document. A false
// result unwinds the whole recursion with the error left on the stream. Events sent before a
// failure are not taken back, so the receiver may hold a partial document.
constexpr std::uint32_t kUnit = 0x2E000041;
// Nine bytes carry 63 bits, so a 64-bit value needs at most a tenth.
constexpr unsigned kMaxIntegerBytes = 10;
// Strings are read in pieces, so a length larger than the data allocates no
// more than one piece beyond what the stream held.
constexpr std::uint64_t kPieceSize = 65536;

}  // namespace

xml_reader_core::xml_reader_core(Fs::i_file& stream, xml_reader_interface& events)
    : stream_(stream), events_(events) {}

xml_reader_core::~xml_reader_core() = default;

bool xml_reader_core::corrupted(std::uint32_t site) {
  // The site number tells apart the checks that all give the same message.
  stream_.set_error(Common::Error(Common::site_tag(kUnit, site), Fs::kCorrupted,
                                  TextFormat::Msg::kFileCorrupted.text()));
  return false;
}

bool xml_reader_core::read_byte(unsigned char& byte) {
  // Checked before the stream is touched, so an exhausted budget reads nothing more.
  if (budget_ == 0) return corrupted(1);
  --budget_;
  Fs::read_exact(stream_, &byte, 1);
  return !stream_.failed();
}

bool xml_reader_core::read_integer(std::uint64_t& value) {
  value = 0;
  for (unsigned index = 0; index < kMaxIntegerBytes; ++index) {
    unsigned char byte = 0;
    if (!read_byte(byte)) return false;
    // The tenth byte holds bit 63 only; anything more does not fit 64 bits.
    if (index == kMaxIntegerBytes - 1 && byte > 1) break;
    // Example: AC 02 gives 0x2C = 44 from the first byte and 2 << 7 = 256 from the second,
    // together 300.
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * index);
    if ((byte & 0x80) == 0) return true;
  }
  return corrupted(2);
}

bool xml_reader_core::read_bytes(std::uint64_t length, std::string& bytes) {
  bytes.clear();
  // Compared with what is left rather than added to a total, so a huge length cannot overflow and
  // the subtraction cannot wrap.
  if (length > budget_) return corrupted(3);
  budget_ -= length;
  while (bytes.size() < length) {
    // A length of 150000 is read as 65536, 65536 and 18928 bytes.
    const std::size_t piece = static_cast<std::size_t>(std::min(length - bytes.size(), kPieceSize));
    const std::size_t old_size = bytes.size();
    bytes.resize(old_size + piece);
    Fs::read_exact(stream_, bytes.data() + old_size, static_cast<std::uint32_t>(piece));
    if (stream_.failed()) return false;
  }
  return true;
}

const std::string* xml_reader_core::read_name(std::uint64_t index) {
  auto known = names_.find(index);
  if (known != names_.end()) return &known->second;
  std::uint64_t length = 0;
  std::string name;
  if (!read_integer(length) || !read_bytes(length, name)) return nullptr;
  // Map elements do not move when the table grows, so callers may hold this pointer while further
  // names are read.
  return &names_.emplace(index, std::move(name)).first->second;
}

bool xml_reader_binary_old::read_element() { return read_element(1); }

bool xml_reader_binary_old::read_element(unsigned depth) {
  // Bounds the recursion, and with it the stack, before anything of the element is read.
  if (depth > kMaxXmlDepth) return corrupted(4);
  std::uint64_t index = 0;
  if (!read_integer(index)) return false;
  const std::string* name = read_name(index);
  if (!name) return false;
  events_.start_element(*name);

  unsigned char attribute_count = 0;
  if (!read_byte(attribute_count)) return false;
  std::string value;
  for (unsigned i = 0; i < attribute_count; ++i) {
    std::uint64_t length = 0;
    const std::string* attribute_name = read_integer(index) ? read_name(index) : nullptr;
    if (!attribute_name || !read_integer(length) || !read_bytes(length, value)) return false;
    events_.attribute(*attribute_name, decode_utf8_lenient(value));
  }

  std::uint64_t text_count = 0;
  if (!read_integer(text_count)) return false;
  // At least the first text is always there; 0 is not a layout.
  if (text_count == 0) return corrupted(5);
  if (!read_text()) return false;
  // With a text count of 3 the order is text, child, text, child, text. A false huge count ends
  // when the input or the budget does.
  for (std::uint64_t i = 1; i < text_count; ++i) {
    if (!read_element(depth + 1) || !read_text()) return false;
  }
  events_.end_element();
  return true;
}

bool xml_reader_binary_old::read_text() {
  std::uint64_t length = 0;
  std::string bytes;
  if (!read_integer(length) || !read_bytes(length, bytes)) return false;
  events_.text(decode_utf8_lenient(bytes));
  return true;
}

bool xml_reader_binary_new::read_element() {
  // The flag is dropped at the top level: a document whose first index is 0 succeeds without any
  // event.
  bool ended = false;
  return read_element(1, ended);
}

bool xml_reader_binary_new::read_element(unsigned depth, bool& ended) {
  ended = false;
  std::uint64_t index = 0;
  if (!read_integer(index)) return false;
  // Tested before the depth, because the 0 that closes the child list of an element at the
  // greatest depth is read one level deeper.
  if (index == 0) {
    ended = true;
    return true;
  }
  if (depth > kMaxXmlDepth) return corrupted(6);
  const std::string* name = read_name(index);
  if (!name) return false;
  events_.start_element(*name);

  std::string value;
  for (;;) {
    if (!read_integer(index)) return false;
    if (index == 0) break;
    std::uint64_t length = 0;
    const std::string* attribute_name = read_name(index);
    // Halved as for texts, but bit 0 is ignored here: 10 and 11 both mean 5 bytes.
    if (!attribute_name || !read_integer(length) || !read_bytes(length / 2, value)) return false;
    events_.attribute(*attribute_name, decode_utf8_lenient(value));
  }

  if (!read_text()) return false;
  for (;;) {
    bool child_ended = false;
    if (!read_element(depth + 1, child_ended)) return false;
    if (child_ended) break;
    if (!read_text()) return false;
  }
  events_.end_element();
  return true;
}

bool xml_reader_binary_new::read_text() {
  std::uint64_t length = 0;
  std::string bytes;
  if (!read_integer(length) || !read_bytes(length / 2, bytes)) return false;
  // Example: 7 is 3 bytes of narrow text, passed on undecoded, while 6 is 3 bytes decoded as
  // UTF-8.
  if (length & 1) {
    events_.narrow_text(bytes);
  } else {
    events_.text(decode_utf8_lenient(bytes));
  }
  return true;
}

}  // namespace Resources
