// SPDX-License-Identifier: Apache-2.0
#include "platform/KnownSystemMessage.h"

#include <string.h>

namespace Platform {

std::optional<std::string> known_system_message(int code) {
  // strerrordesc_np is null exactly for the codes the C library has no text for.
  const char* text = strerrordesc_np(code);
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

}  // namespace Platform
