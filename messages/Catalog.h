// SPDX-License-Identifier: Apache-2.0
#pragma once
// The message catalog: 1189 texts known by slot number, loaded once during
// static initialisation and never copied afterwards. A text is read through
// a reference to its slot (see Messages.h), so it is looked up at the moment
// of use. The loader that fills the table reads through the resource store
// (resources/CatalogLoader.h); this library has no dependency, so every
// layer can name messages.

#include <cstddef>
#include <cstdint>

namespace TextFormat {

inline constexpr std::uint32_t kCatalogSlotCount = 1189;
// The one slot read as 8-bit text; every other slot holds UTF-16 text.
inline constexpr std::uint32_t kPluralRuleSlot = 924;

// The program's slot table: null until the catalog is loaded.
extern const void* catalog_slots[kCatalogSlotCount];

// Bounds of the loaded text block; null before loading. A pointer p lies in
// the catalog when catalog_begin <= p < catalog_end.
extern const std::byte* catalog_begin;
extern const std::byte* catalog_end;

bool in_catalog(const void* p) noexcept;

}  // namespace TextFormat
