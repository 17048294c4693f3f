// SPDX-License-Identifier: Apache-2.0
// Parses arbitrary bytes as an XML document (text, or binary when they start
// with "BXML") and looks a key up in them as a resource table. Traps when a
// tree breaks its own shape: one more text segment than children, parents
// that point back, nesting within the bound.
#include <cstddef>
#include <cstdint>
#include <string>

#include "resources/ResourceTable.h"
#include "resources/XmlDocument.h"
#include "resources/XmlReader.h"
#include "tests/support/MemoryFile.h"

namespace {

void check(const Resources::xml_element& element, unsigned depth) {
  if (depth > Resources::kMaxXmlDepth + 1) __builtin_trap();
  if (element.texts().size() != element.children().size() + 1) __builtin_trap();
  for (const auto& child : element.children()) {
    if (child->parent() != &element) __builtin_trap();
    check(*child, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  TestSupport::MemoryFile stream(bytes);
  Resources::xml_document document;
  unsigned line = 0;
  unsigned column = 0;
  Resources::parse(document, stream, line, column);
  if (line == 0 || column == 0) __builtin_trap();
  if (document.root()) check(*document.root(), 1);

  TestSupport::MemoryFile table_stream(bytes);
  const Resources::ResourceTable table(&table_stream);
  table.find("certificate_1_name");
  return 0;
}
