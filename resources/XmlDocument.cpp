// SPDX-License-Identifier: Apache-2.0
#include "resources/XmlDocument.h"

namespace Resources {

// Starts with one empty segment, so first_text and last_text work before any child is added.
xml_element::xml_element(std::string name, xml_element* parent)
    : name_(std::move(name)), parent_(parent), texts_(1) {}

const std::u16string* xml_element::attribute(std::string_view name) const {
  auto found = attributes_.find(name);
  return found == attributes_.end() ? nullptr : &found->second;
}

bool xml_element::add_attribute(std::string name, std::u16string value) {
  return attributes_.try_emplace(std::move(name), std::move(value)).second;
}

xml_element& xml_element::add_child(std::string name) {
  // Each child has its own heap block, so references to it survive growth of the vector.
  children_.push_back(std::make_unique<xml_element>(std::move(name), this));
  // After two children there are three segments, and last_text is the one behind the second.
  texts_.emplace_back();
  return *children_.back();
}

xml_element& xml_document::set_root(std::string name) {
  root_ = std::make_unique<xml_element>(std::move(name));
  return *root_;
}

}  // namespace Resources
