// SPDX-License-Identifier: Apache-2.0
#include "http/ServiceUrl.h"

namespace Quil {

namespace {

// Bytes of 0x80 and above are never white space here, whatever the locale.
constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

}  // namespace

std::string NormalizeServiceUrl(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) {
    text = {};
  } else {
    text = text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
  }
  if (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
  if (text.find("://") == std::string_view::npos) return "https://" + std::string(text);
  return std::string(text);
}

}  // namespace Quil
