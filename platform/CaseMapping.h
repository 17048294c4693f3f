// SPDX-License-Identifier: Apache-2.0
#pragma once
// Locale-independent case mapping of UTF-16 text.

#include <string>
#include <string_view>

namespace Platform {

// The lower-case form of text by the Unicode root-locale rules, the same for
// every user. Returns false, leaving out unchanged, when the mapping fails.
bool lower_case(std::u16string_view text, std::u16string& out);

}  // namespace Platform
