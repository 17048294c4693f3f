// SPDX-License-Identifier: Apache-2.0
#pragma once
// The events through which the binary XML decoders report a document, and
// binary_reader, which builds an xml_document from them.

#include <string>
#include <vector>

#include "resources/XmlDocument.h"

namespace Resources {

// Every event does nothing unless a reader overrides it.
class xml_reader_interface {
 public:
  virtual ~xml_reader_interface();
  virtual void begin_document();
  virtual void end_document();
  virtual void start_element(const std::string& name);
  virtual void end_element();
  virtual void attribute(const std::string& name, const std::u16string& value);
  virtual void text(const std::u16string& text);
  virtual void narrow_text(const std::string& text);
};

// Builds the tree with a stack of open elements. The first value of an
// attribute name stays; a text replaces the last text segment of the open
// element; narrow texts are ignored.
class binary_reader : public xml_reader_interface, private Common::NonCopyable {
 public:
  explicit binary_reader(xml_document& document);

  void begin_document() override;
  void start_element(const std::string& name) override;
  void end_element() override;
  void attribute(const std::string& name, const std::u16string& value) override;
  void text(const std::u16string& text) override;

 private:
  xml_document& document_;
  std::vector<xml_element*> open_;
};

}  // namespace Resources
