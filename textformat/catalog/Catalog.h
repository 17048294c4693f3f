#pragma once
// The message catalog: 1189 texts known by slot number, loaded once during
// static initialisation and never copied afterwards. A text is read through
// a reference to its slot (see Messages.h), so it is looked up at the moment
// of use.
//
// File format of tarvix.msg (all integers 32-bit little-endian):
//   count, text size, count offsets into the text block, the text block.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace TextFormat {

inline constexpr std::uint32_t kCatalogSlotCount = 1189;
inline constexpr char kCatalogResourceName[] = "tarvix.msg";

// The program's slot table: null until the catalog is loaded.
extern const void* catalog_slots[kCatalogSlotCount];

// Bounds of the loaded text block; null before loading. A pointer p lies in
// the catalog when catalog_begin <= p < catalog_end.
extern const std::byte* catalog_begin;
extern const std::byte* catalog_end;

bool in_catalog(const void* p) noexcept;

// Loads the named catalog into slots (which has count entries) and keeps the
// text block in holder; publishes the bounds on success. Refuses a catalog
// with another slot count, a short file, or an offset or text that does not
// end inside the text block.
bool load_catalog(const char* resource_name, const void** slots, std::uint32_t count,
                  std::unique_ptr<std::byte[]>& holder);

// Loads the program's catalog once; ends the process with status 3 and no
// output when it cannot be loaded.
void register_catalog();

}  // namespace TextFormat
