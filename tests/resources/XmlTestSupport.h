// SPDX-License-Identifier: Apache-2.0
#pragma once
// Support for the XML reader's tests: an in-memory stream, a one-line text
// form of a document tree, and a parse that returns both.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "common/SiteTag.h"
#include "fs/file_object.h"
#include "resources/XmlDocument.h"
#include "resources/XmlReader.h"
#include "tests/support/MemoryFile.h"

namespace XmlTest {

// Hands out its bytes in pieces of a chosen size, and can fail with a read
// error at an offset.
class stream : public TestSupport::MemoryFile {
 public:
  explicit stream(std::string_view bytes, std::size_t piece = 1024, std::size_t fail_at = kNoFailure)
      : MemoryFile(std::string(bytes), piece, fail_at,
                   Common::Error(Common::site_tag(0x2E00FF41, 1), Fs::kReadError)) {}
};

// Texts quoted, with units outside printable ASCII as \u{XXXX}.
inline std::string quoted(const std::u16string& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\u{%04X}", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

// name @attribute=value... [text child text ...], for example
// a @x="1" ["x " b [""] " y"]
// Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a literal
// put in front of a temporary string.
inline std::string tree_text(const Resources::xml_element& element) {
  std::string out = element.name();
  for (const auto& [name, value] : element.attributes()) out += " @" + name + "=" + quoted(value);
  out += " [";
  const auto& texts = element.texts();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    out += quoted(texts[i]);
    if (i < element.children().size()) out.append(" ").append(tree_text(*element.children()[i])).append(" ");
  }
  return out + "]";
}

inline std::string tree_text(const Resources::xml_document& document) {
  return document.root() ? tree_text(*document.root()) : "(none)";
}

struct parsed {
  bool ok = false;
  std::string tree;
  unsigned line = 0;
  unsigned column = 0;
  Common::Error stream_error;
};

inline parsed parse_bytes(std::string_view bytes, std::size_t piece = 1024) {
  stream input(bytes, piece);
  Resources::xml_document document;
  parsed result;
  result.ok = Resources::parse(document, input, result.line, result.column);
  result.tree = tree_text(document);
  result.stream_error = input.error();
  return result;
}

}  // namespace XmlTest
