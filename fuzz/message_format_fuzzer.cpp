// SPDX-License-Identifier: Apache-2.0
// Formats arbitrary patterns with a fixed argument list that holds every
// argument kind. Input: one byte per pattern unit, read as Latin-1 except
// 0xF8 (the quote mark U+F800), 0xE2 (U+2264, an operator of choices) and
// 0xD8 (a lone surrogate, U+D800), so seeds stay readable text. Patterns are
// cut at 4 KiB. Run from the directory that holds tarvix.msg. Configure with
// -DTARVIX_SANITIZE=ON -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link so that the
// libraries are checked and their coverage guides the fuzzer.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "resources/CatalogLoader.h"
#include "textformat/MessageFormat.h"

namespace {

constexpr std::size_t kMaxPatternBytes = 4096;

char16_t pattern_unit(std::uint8_t byte) {
  switch (byte) {
    case 0xF8: return TextFormat::kQuoteMark;
    case 0xE2: return u'\u2264';
    case 0xD8: return u'\xD800';
    default: return byte;
  }
}

std::vector<TextFormat::MessageArgument> make_arguments() {
  using TextFormat::MessageArgument;
  Common::Error error(Common::site_tag(0x7F00FF01, 1), 0x2470001, u"HTTP transfer error");
  error.set_reason(Common::Error::function_file_text(Common::site_tag(0x7F00FF01, 2), 0x40002,
                                                     u"Open failed", "open", u"C:\\a\\b.txt"));
  std::vector<MessageArgument> arguments;
  arguments.emplace_back(2.5);
  arguments.emplace_back(std::int64_t{-1234567});
  arguments.emplace_back((std::uint64_t{1} << 63) + 5);
  arguments.emplace_back(u"C:\\a\\b\\c\\d\\e\\Hello wonderful world.txt");
  arguments.emplace_back(TextFormat::TimeValue{2024, 5, 5, 17, 10, 2, 3, 4, true});
  arguments.emplace_back(error);
  arguments.emplace_back(std::numeric_limits<double>::quiet_NaN());
  arguments.emplace_back(u"\xD83D\xDE00 x");
  return arguments;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TextFormat::register_catalog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<TextFormat::MessageArgument> arguments = make_arguments();
  if (size > kMaxPatternBytes) size = kMaxPatternBytes;
  std::u16string pattern;
  pattern.reserve(size);
  for (std::size_t i = 0; i < size; ++i) pattern.push_back(pattern_unit(data[i]));
  TextFormat::format_message(pattern, arguments.data(), arguments.size());
  return 0;
}
