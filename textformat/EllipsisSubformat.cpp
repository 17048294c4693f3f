// SPDX-License-Identifier: Apache-2.0
#include "textformat/EllipsisSubformat.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "platform/UnicodeDataHook.h"
#include "textformat/NumberText.h"

namespace TextFormat {

namespace {

// The furthest column a negative width pads to: far beyond any console line,
// yet a style cannot ask for gigabytes of blanks.
constexpr std::size_t kMaxPaddedColumn = 0xFFFF;

// An optional "-" and a magnitude below 2^31.
std::optional<std::int32_t> read_width(std::u16string style) {
  trim_blanks(style);
  std::u16string_view text = style;
  const bool negative = !text.empty() && text.front() == u'-';
  if (negative) text.remove_prefix(1);
  const std::optional<std::uint64_t> magnitude = parse_number_text(text);
  if (!magnitude || *magnitude >= (std::uint64_t{1} << 31)) return std::nullopt;
  const auto value = static_cast<std::int32_t>(*magnitude);
  return negative ? -value : value;
}

// Where to cut text so that at most limit units remain: the last word
// boundary not beyond limit, else the first boundary. Empty when no word
// iterator can be made.
std::optional<std::size_t> word_cut(const std::u16string& text, std::size_t limit) {
  Platform::prepare_unicode_data();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> words{
      icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status)};
  if (U_FAILURE(status) || !words) return std::nullopt;
  const icu::UnicodeString unicode(false, text.data(), static_cast<std::int32_t>(text.size()));
  words->setText(unicode);
  words->first();
  std::int32_t boundary = words->next();
  if (boundary == icu::BreakIterator::DONE) return limit;
  std::size_t cut = static_cast<std::size_t>(boundary);
  while (boundary != icu::BreakIterator::DONE && static_cast<std::size_t>(boundary) <= limit) {
    cut = static_cast<std::size_t>(boundary);
    boundary = words->next();
  }
  return cut;
}

}  // namespace

void EllipsisSubformat::format(std::u16string& output, const MessageArgument& argument,
                               const PlaceholderFields& fields) {
  if (argument.kind() != MessageArgument::kString) return;
  const std::u16string& text = argument.string();
  const std::optional<std::int32_t> width = read_width(fields.style);
  if (!width) {
    output += text;
    return;
  }
  const std::size_t magnitude = *width < 0 ? -static_cast<std::int64_t>(*width) : *width;
  const std::optional<std::size_t> cut =
      magnitude > 4 && magnitude < text.size() ? word_cut(text, magnitude - 3) : std::nullopt;
  if (cut) {
    output.append(text, 0, *cut);
    output += u"...";
  } else {
    output += text;
  }
  const std::size_t column = std::min(magnitude, kMaxPaddedColumn);
  if (*width < 0 && output.size() < column) output.resize(column, u' ');
}

}  // namespace TextFormat
