// SPDX-License-Identifier: Apache-2.0
#include "messages/Catalog.h"

namespace TextFormat {

// Defines the slot table and block bounds; static storage starts them null, so in_catalog answers
// false until catalog_begin is set.
const void* catalog_slots[kCatalogSlotCount];
const std::byte* catalog_begin;
const std::byte* catalog_end;

bool in_catalog(const void* p) noexcept {
  auto* byte = static_cast<const std::byte*>(p);
  return catalog_begin && byte >= catalog_begin && byte < catalog_end;
}

}  // namespace TextFormat
