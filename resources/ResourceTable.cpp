// SPDX-License-Identifier: Apache-2.0
#include "resources/ResourceTable.h"

#include <memory>
#include <string>

#include "common/Widen.h"
#include "resources/ResourceStore.h"
#include "resources/XmlReader.h"

namespace Resources {

ResourceTable::ResourceTable(Fs::i_file* stream) {
  if (!stream) return;
  unsigned line = 0;
  unsigned column = 0;
  parse(document_, *stream, line, column);
}

const char16_t* ResourceTable::find(const char* key) const {
  const xml_element* root = document_.root();
  if (!root || !key) return nullptr;
  const std::u16string wide = Common::widen(key);
  for (const auto& child : root->children()) {
    if (child->name() != "string") continue;
    const std::u16string* name = child->attribute("name");
    // The pointer leads into the tree's own string; an entry without text gives an empty string,
    // not null.
    if (name && *name == wide) return child->first_text().c_str();
  }
  return nullptr;
}

const char16_t* resource_string(const char* key) {
  // The temporary owns the stream until the constructor has parsed it and then deletes it; the
  // table keeps only the tree. A null stream leaves no root, so every key answers null.
  static const ResourceTable table(std::unique_ptr<Fs::i_file>(resource_opener(kResourceTableName)).get());
  return table.find(key);
}

}  // namespace Resources
