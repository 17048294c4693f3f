// SPDX-License-Identifier: Apache-2.0
#pragma once
// The shape of an ICU common data package (.dat), checked before ICU gets
// it: ICU reads the package in place and trusts its header and table of
// contents, so a truncated or damaged package would make it read past the
// bytes it was given.

#include <cstddef>
#include <span>

namespace Resources {

// True when ICU's lookups in the package stay inside the bytes: a data
// header of this byte order and charset with format "CmnD" version 1 that
// ends inside the bytes, a table of contents that fits, and for every entry
// a name terminated inside the bytes and an item, 4-byte aligned, in offset
// order, with room for its own data header. Only the header, the table and
// the names are read, not the items: ICU checks an item's data header
// (magic, byte order, format) when it opens the item but trusts the offsets
// inside it, so damage there is for the archive entry's CRC-32 to find.
bool is_sound_unicode_package(std::span<const std::byte> package);

}  // namespace Resources
