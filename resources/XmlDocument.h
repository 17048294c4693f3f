// SPDX-License-Identifier: Apache-2.0
#pragma once
// The document tree the XML reader builds: elements with a narrow name,
// attributes (narrow name to UTF-16 value), child elements in document
// order, and the text around them as segments.
//
// An element has one more text segment than it has children: the text before
// the first child, between consecutive children, and after the last one.
// Namespace declarations are ordinary attributes; prefixes stay part of the
// names ("vantrel:file").

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/NonCopyable.h"

namespace Resources {

// Bounds the reader imposes so that hostile input fails the parse instead
// of exhausting the stack or memory.
inline constexpr unsigned kMaxXmlDepth = 256;
// The resource table is well under a kilobyte.
inline constexpr std::uint64_t kMaxXmlDocumentBytes = 1u << 20;

class xml_element : private Common::NonCopyable {
 public:
  using attribute_map = std::map<std::string, std::u16string, std::less<>>;
  using child_list = std::vector<std::unique_ptr<xml_element>>;

  explicit xml_element(std::string name, xml_element* parent = nullptr);

  const std::string& name() const noexcept { return name_; }
  // Null for the root.
  xml_element* parent() const noexcept { return parent_; }

  const attribute_map& attributes() const noexcept { return attributes_; }
  // The value of the attribute of that name, or null.
  const std::u16string* attribute(std::string_view name) const;
  // Adds the pair unless the element has an attribute of that name already
  // (then its first value stays and the result is false).
  bool add_attribute(std::string name, std::u16string value);

  const child_list& children() const noexcept { return children_; }
  // Appends a child and the empty text segment that follows it.
  xml_element& add_child(std::string name);

  const std::vector<std::u16string>& texts() const noexcept { return texts_; }
  const std::u16string& first_text() const noexcept { return texts_.front(); }
  std::u16string& last_text() noexcept { return texts_.back(); }

 private:
  std::string name_;
  xml_element* parent_;
  attribute_map attributes_;
  child_list children_;
  std::vector<std::u16string> texts_;
};

// Owns one tree; replacing or destroying the document frees the old tree.
class xml_document : private Common::NonCopyable {
 public:
  // Null when the document holds no tree.
  const xml_element* root() const noexcept { return root_.get(); }
  xml_element* root() noexcept { return root_.get(); }
  xml_element& set_root(std::string name);
  void clear() noexcept { root_.reset(); }

 private:
  std::unique_ptr<xml_element> root_;
};

}  // namespace Resources
