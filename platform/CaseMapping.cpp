// SPDX-License-Identifier: Apache-2.0
#include "platform/CaseMapping.h"

#include <unicode/ustring.h>

#include <limits>

#include "platform/UnicodeDataHook.h"

namespace Platform {

bool lower_case(std::u16string_view text, std::u16string& out) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) return false;
  const auto length = static_cast<int32_t>(text.size());
  prepare_unicode_data();
  // Full case mapping may lengthen a text (U+0130 becomes two units), so a
  // short first buffer is retried at the size ICU asks for.
  std::u16string lowered(text.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t needed = u_strToLower(lowered.data(), length, text.data(), length, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lowered.assign(static_cast<std::size_t>(needed), u'\0');
    status = U_ZERO_ERROR;
    needed = u_strToLower(lowered.data(), needed, text.data(), length, "", &status);
  }
  if (U_FAILURE(status)) return false;
  lowered.resize(static_cast<std::size_t>(needed));
  out = std::move(lowered);
  return true;
}

}  // namespace Platform
