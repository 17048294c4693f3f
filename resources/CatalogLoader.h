// SPDX-License-Identifier: Apache-2.0
#pragma once
// Loads the message catalog through the resource store into the slot table
// of messages/Catalog.h.
//
// File format of tarvix.msg (all integers 32-bit little-endian):
//   count, text size, count offsets into the text block, the text block.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "messages/Catalog.h"

namespace TextFormat {

inline constexpr char kCatalogResourceName[] = "tarvix.msg";

// Loads the named catalog into slots (which has count entries) and keeps the
// text block in holder; publishes the bounds on success. Refuses a catalog
// with another slot count, a short file, or an offset or text that does not
// end inside the text block in its form (UTF-16 texts at even offsets).
bool load_catalog(const char* resource_name, const void** slots, std::uint32_t count,
                  std::unique_ptr<std::byte[]>& holder);

// Loads the program's catalog once; when it cannot be loaded, writes one
// line on standard error that names it and where it was looked for, and
// ends the process with status 3.
void register_catalog();

}  // namespace TextFormat
