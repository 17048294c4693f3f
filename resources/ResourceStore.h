#pragma once
// The resource store: which readable stream holds the resource of a name.
// A loose file on disk is preferred (decided once per process by the first
// lookup), otherwise the entry of that name in the resource archive: a ZIP
// archive beside the executable (same path, extension .dat) or appended to
// the executable itself.

#include "fs/file_object.h"

namespace Resources {

// The stream of a resource, owned by the caller, or null when it is found
// nowhere. The name is narrow and may hold a relative path.
Fs::i_file* open_resource(const char* name);

// The entry of that name in the resource archive, without looking at the
// disk. The entry's state may hold an error; callers test failed().
Fs::i_file* open_archive_resource(const char16_t* name);

using ResourceOpener = Fs::i_file* (*)(const char* name);
// What the catalog loader, the resource table and the Unicode data provider
// call to open a resource. It holds open_resource.
extern ResourceOpener resource_opener;

}  // namespace Resources
