// SPDX-License-Identifier: Apache-2.0
#include "textformat/PathEllipsisSubformat.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "textformat/NumberText.h"

namespace TextFormat {

namespace {

struct Cut {
  std::size_t first;  // separator kept at the end of the head
  std::size_t last;   // separator that starts the tail
};

// The innermost directories to drop so that the result fits in length
// units, preferring to keep the last directory and the file name.
Cut choose_cut(const std::vector<std::size_t>& separators, std::size_t path_length,
               std::uint64_t length) {
  const std::size_t k = separators.size();
  for (std::size_t last = k > 3 ? k - 2 : k - 1; last < k; ++last) {
    for (std::size_t first = last; first-- > 0;) {
      if (separators[first] + path_length - separators[last] + 4 <= length)
        return {separators[first], separators[last]};
    }
  }
  return {separators[0], separators[k - 1]};
}

}  // namespace

void PathEllipsisSubformat::format(std::u16string& output, const MessageArgument& argument,
                                   const PlaceholderFields& fields) {
  if (argument.kind() != MessageArgument::kString) return;
  const std::u16string& path = argument.string();
  std::u16string style = fields.style;
  trim_blanks(style);
  const std::optional<std::uint64_t> length = parse_number_text(style);
  std::vector<std::size_t> separators;
  if (length && *length < (std::uint64_t{1} << 32) && *length < path.size()) {
    for (std::size_t i = 0; i < path.size(); ++i) {
      if (path[i] == u'\\' || path[i] == u'/') separators.push_back(i);
    }
  }
  if (separators.size() <= 2) {
    output += path;
    return;
  }
  const Cut cut = choose_cut(separators, path.size(), *length);
  output.append(path, 0, cut.first + 1);
  output += u"...";
  output.append(path, cut.last);
}

}  // namespace TextFormat
