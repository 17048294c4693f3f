// SPDX-License-Identifier: Apache-2.0
// The shape check of ICU data packages: a small package built here, damaged
// in one field per row, and the program's own package whole and truncated.
#include "resources/UnicodePackage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "tests/resources/Installation.h"
#include "tests/support/LittleEndian.h"

namespace {

using TestSupport::put16;
using TestSupport::put32;

// A data header of `size` bytes: little-endian, ASCII, two-byte UChar.
std::string data_header(std::uint16_t size, const char (&format)[5], char format_version) {
  std::string header = {0, 0, '\xda', '\x27', 20, 0, 0, 0, 0, 0, 2, 0};
  header += std::string(format, 4);
  header += {format_version, 0, 0, 0, 1, 0, 0, 0};
  header.resize(size, '\0');
  put16(header, 0, size);
  return header;
}

// Offsets of the small package: header 0-31, table of contents from 32
// (count, then name and item offsets of "a" and "b", counted from 32), the
// names at 52, item "a" at 56 and item "b" at 88, 32 bytes each.
constexpr std::size_t kToc = 32;
constexpr std::size_t kFirstName = kToc + 4;
constexpr std::size_t kFirstItem = kToc + 8;
constexpr std::size_t kSecondItem = kToc + 16;
constexpr std::size_t kItemA = 56;
constexpr std::size_t kItemB = 88;

std::string small_package() {
  std::string package = data_header(32, "CmnD", 1);
  std::string toc(4 + 2 * 8, '\0');
  put32(toc, 0, 2);
  put32(toc, 4, 20);
  put32(toc, 8, kItemA - kToc);
  put32(toc, 12, 22);
  put32(toc, 16, kItemB - kToc);
  package += toc + std::string("a\0b\0", 4);
  package += data_header(24, "Tvx ", 1) + "item a..";
  package += data_header(24, "Tvx ", 1) + "item b..";
  return package;
}

bool sound(const std::string& bytes) {
  return Resources::is_sound_unicode_package(
      std::span(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()));
}

TEST(UnicodePackage, DeclinesWhatIcuWouldReadPastTheEndOf) {
  const std::string good = small_package();
  const std::string shipped = ResourceTest::read(TARVIX_ICU_DATA);
  auto with = [&](const std::function<void(std::string&)>& change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  struct row {
    int line;
    std::string bytes;
    bool expected;
  };
  const row rows[] = {
      {__LINE__, good, true},
      {__LINE__, shipped, true},
      {__LINE__, with([](std::string& b) { put32(b, kToc, 0); }), true},
      {__LINE__, shipped.substr(0, 32768), false},
      {__LINE__, shipped.substr(0, 4096), false},
      {__LINE__, "", false},
      {__LINE__, good.substr(0, 23), false},
      {__LINE__, good.substr(0, kToc + 2), false},
      {__LINE__, good.substr(0, kItemB + 20), false},
      {__LINE__, with([](std::string& b) { b[2] = 0; }), false},
      {__LINE__, with([](std::string& b) { put16(b, 0, 0xfff0); }), false},
      {__LINE__, with([](std::string& b) { put16(b, 0, 20); }), false},
      {__LINE__, with([](std::string& b) { put16(b, 0, 30); }), false},
      {__LINE__, with([](std::string& b) { put16(b, 4, 0xfff0); }), false},
      {__LINE__, with([](std::string& b) { b[8] = 1; }), false},
      {__LINE__, with([](std::string& b) { b[9] = 1; }), false},
      {__LINE__, with([](std::string& b) { b.replace(12, 4, "ToCP"); }), false},
      {__LINE__, with([](std::string& b) { b[16] = 2; }), false},
      {__LINE__, with([](std::string& b) { put32(b, kToc, 3); }), false},
      {__LINE__, with([](std::string& b) { put32(b, kToc, 0x20000000); }), false},
      {__LINE__, with([](std::string& b) { put32(b, kFirstName, 0x10000); }), false},
      {__LINE__, with([&](std::string& b) { put32(b, kFirstName, b.size() - kToc - 1); b.back() = 'x'; }),
       false},
      // A name that starts right after the package's last zero byte has no
      // end inside it.
      {__LINE__, with([](std::string& b) { put32(b, kFirstName, b.find_last_of('\0') + 1 - kToc); }), false},
      {__LINE__, with([](std::string& b) { put32(b, kFirstItem, 0x10000); }), false},
      {__LINE__, with([](std::string& b) { put32(b, kSecondItem, kItemA - kToc - 4); }), false},
      {__LINE__, with([](std::string& b) { put32(b, kFirstItem, kItemA - kToc + 2); }), false},
      // Item "a" shortened to 20 bytes, too few for its data header.
      {__LINE__, with([](std::string& b) { put32(b, kSecondItem, kItemA - kToc + 20); }), false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.line);
    bool answer = !r.expected;
    answer = sound(r.bytes);
    EXPECT_EQ(answer, r.expected);
  }
}

}  // namespace
