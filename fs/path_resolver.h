// SPDX-License-Identifier: Apache-2.0
#pragma once
// Turns a name given to a disk directory into a full path.
//
// Paths inside the program are UTF-16 whose units are the path's bytes
// widened one to one, so narrowing by the low byte gives the bytes back.

#include <string>
#include <string_view>

namespace Fs {

// The longest component a name may hold, in bytes.
inline constexpr std::size_t kMaxComponentLength = 255;

// Resolves name against base (a path in directory form, or empty) into
// result, in directory form: absolute, ending with '/'. An absolute name
// ignores the base. Components are separated by '/'; empty and "."
// components are skipped; ".." removes the last component and never climbs
// above '/'. Fails (returning false, result unspecified) for an empty name,
// a relative name on an empty base, a component longer than 255 bytes, and
// a NUL or a unit above 0xFF, which would not narrow back to the same bytes.
// A result that is empty (a name of only "." and ".." on an empty base)
// designates the directory with the empty path.
bool resolve_path(std::u16string_view base, std::u16string_view name, std::u16string& result);

// A single component that stays inside a directory: not null, no '/', not
// "." or "..", and bytes a path may hold.
bool plain_name(const char16_t* name);

// The bytes of a path.
std::string narrow_path(std::u16string_view path);
// A path's bytes as the program carries them.
std::u16string widen_path(std::string_view path);

}  // namespace Fs
