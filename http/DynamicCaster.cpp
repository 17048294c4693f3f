// SPDX-License-Identifier: Apache-2.0
#include "http/DynamicCaster.h"

#include <string_view>

namespace Common {

// Answers interface requests from a map that Register fills, giving null for unregistered names.
void* DynamicCasterImpl::Cast(const char* type_name) {
  if (!type_name) return nullptr;
  // The map's transparent comparison spares building a std::string.
  const auto found = interfaces_.find(std::string_view(type_name));
  return found == interfaces_.end() ? nullptr : found->second;
}

void DynamicCasterImpl::Register(const char* type_name, void* pointer) {
  if (type_name && pointer) interfaces_[type_name] = pointer;
}

}  // namespace Common
