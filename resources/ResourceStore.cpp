#include "resources/ResourceStore.h"

namespace Resources {

ResourceOpener resource_opener = open_resource;

// Placeholder until the disk lookup and the archive arrive.
Fs::i_file* open_resource(const char*) { return nullptr; }

Fs::i_file* open_archive_resource(const char16_t*) { return nullptr; }

}  // namespace Resources
