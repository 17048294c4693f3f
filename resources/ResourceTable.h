// SPDX-License-Identifier: Apache-2.0
#pragma once
// The resource table resource.xml: strings that travel with the resources,
// above all the file names of the trust certificates. Its entries are the
// root's `string` children; the `name` attribute is the key and the first
// text segment the value.
//
// A missing or malformed table never raises: what was read before an error
// still serves, and every other key answers null.

#include "common/NonCopyable.h"
#include "fs/file_object.h"
#include "resources/XmlDocument.h"

namespace Resources {

inline constexpr char kResourceTableName[] = "resource.xml";

class ResourceTable : private Common::NonCopyable {
 public:
  // Parses the stream, which may be null (no table); the parser's verdict is
  // not consulted.
  explicit ResourceTable(Fs::i_file* stream);

  // The value of the first `string` entry whose name equals the key (exact,
  // case-sensitive), or null. The text lives as long as the table.
  const char16_t* find(const char* key) const;

 private:
  xml_document document_;
};

// find on the process-wide table, loaded through resource_opener on the
// first call and kept, never retried, until the process ends.
const char16_t* resource_string(const char* key);

}  // namespace Resources
