// SPDX-License-Identifier: Apache-2.0
#include "resources/XmlEvents.h"

namespace Resources {

// Supplies events that do nothing by default and builds a tree from them: open_ holds the path
// from the root to the innermost open element, and attributes and text go to the element at its
// back.
xml_reader_interface::~xml_reader_interface() = default;
void xml_reader_interface::begin_document() {}
void xml_reader_interface::end_document() {}
void xml_reader_interface::start_element(const std::string&) {}
void xml_reader_interface::end_element() {}
void xml_reader_interface::attribute(const std::string&, const std::u16string&) {}
void xml_reader_interface::text(const std::u16string&) {}
void xml_reader_interface::narrow_text(const std::string&) {}

binary_reader::binary_reader(xml_document& document) : document_(document) {}

void binary_reader::begin_document() { open_.clear(); }

void binary_reader::start_element(const std::string& name) {
  // Since the root is never popped, an element that starts after the root's end event becomes a
  // child of the root and does not replace it.
  open_.push_back(open_.empty() ? &document_.set_root(name) : &open_.back()->add_child(name));
}

void binary_reader::end_element() {
  // The root stays open, so events after it still have an element.
  if (open_.size() > 1) open_.pop_back();
}

void binary_reader::attribute(const std::string& name, const std::u16string& value) {
  if (!open_.empty()) open_.back()->add_attribute(name, value);
}

void binary_reader::text(const std::u16string& text) {
  if (!open_.empty()) open_.back()->last_text() = text;
}

}  // namespace Resources
