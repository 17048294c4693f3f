// SPDX-License-Identifier: Apache-2.0
#pragma once
// The resource store: which readable stream holds the resource of a name.
// A loose file on disk is preferred (decided once per process by the first
// lookup), otherwise the entry of that name in the resource archive: a ZIP
// archive beside the executable (same path, extension .dat) or appended to
// the executable itself.

#include <string>
#include <string_view>

#include "fs/file_object.h"

namespace Resources {

// The stream of a resource, owned by the caller, or null when it is found
// nowhere. The name is narrow and may hold a relative path.
//
// Only the first lookup of the process can find loose files: when its
// resource lies in the start directory or in the executable's directory,
// every lookup tries those two places first; otherwise every lookup goes to
// the archive. The catalog is looked up first, so a loose tarvix.msg decides.
Fs::i_file* open_resource(const char* name);

// The entry of that name in the resource archive, without looking at the
// disk. The entry's state may hold an error; callers test failed(). The
// archive is opened by the first call that finds an archive file and kept
// until the process ends, even when it is damaged.
Fs::i_file* open_archive_resource(const char16_t* name);

using ResourceOpener = Fs::i_file* (*)(const char* name);
// What the catalog loader, the resource table and the Unicode data provider
// call to open a resource. It holds open_resource.
extern ResourceOpener resource_opener;

// Where resources are looked for, as a person reads it: the start
// directory, the executable's directory and the archive ("/tmp, /usr/bin and
// /usr/bin/tarvix.dat"). The archive is the file opened as it, or the side
// file and the executable when none opened.
std::string places_looked_in();

// The side file's path for the executable's path: the extension of the
// file name (from its last '.', unless that is its first character)
// replaced by ".dat", or ".dat" appended when it has none. Only the file
// name counts, so the side file always lies beside the executable.
std::u16string side_file_path(std::u16string_view executable);

// Makes the side file the one of the program of that name in the
// executable's directory (for "tarvix": tarvix.dat beside this executable),
// so that companion executables read the one side archive an operator
// prepared for it. Without that file the executable's own appended archive
// is used. Takes effect for lookups that have not opened the archive yet;
// program_name must live until the process ends (a literal). Callable
// during static initialisation.
void share_side_file_of(const char16_t* program_name);

}  // namespace Resources
