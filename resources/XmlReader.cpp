// SPDX-License-Identifier: Apache-2.0
#include "resources/XmlReader.h"

#include <memory>

#include "resources/BinaryXml.h"
#include "resources/XmlEvents.h"
#include "resources/XmlLexer.h"

namespace Resources {

namespace {

// Recursive descent over the lexer's tokens. The lexer keeps one token
// object, so `token` always shows the current one.
class element_parser {
 public:
  explicit element_parser(xml_lexer& lexer) : lexer_(lexer) {}

  // Called with the element's start tag as the current token; leaves the
  // token after the element current.
  bool parse_element(xml_element& element, unsigned depth) {
    const xml_token& token = lexer_.current();
    lexer_.next();
    while (token.kind == xml_token_kind::attribute_name) {
      std::string name = token.name;
      if (element.attribute(name) || lexer_.next().kind != xml_token_kind::equals) return false;
      std::u16string value;
      while (lexer_.next().kind == xml_token_kind::text) value += token.text;
      // A value cut short by an error was not read; it does not enter the tree.
      if (token.kind == xml_token_kind::error) return false;
      element.add_attribute(std::move(name), std::move(value));
    }
    if (token.kind == xml_token_kind::empty_element_end) {
      lexer_.next();
      return true;
    }
    if (token.kind != xml_token_kind::tag_end) return false;
    lexer_.next();
    for (;;) {
      switch (token.kind) {
        case xml_token_kind::start_tag:
          if (depth == kMaxXmlDepth || !parse_element(element.add_child(token.name), depth + 1)) return false;
          break;
        case xml_token_kind::text:
          element.last_text() += token.text;
          lexer_.next();
          break;
        case xml_token_kind::end_tag:
          if (token.name != element.name() || lexer_.next().kind != xml_token_kind::tag_end) return false;
          lexer_.next();
          return true;
        default:
          return false;
      }
    }
  }

 private:
  xml_lexer& lexer_;
};

bool parse_binary(xml_document& document, Fs::i_file& stream) {
  unsigned char header[2];  // the version and a byte that carries nothing
  Fs::read_exact(stream, header, sizeof header);
  if (stream.failed()) return false;
  binary_reader builder(document);
  std::unique_ptr<xml_reader_core> decoder;
  if (header[0] == 1) {
    decoder = std::make_unique<xml_reader_binary_old>(stream, builder);
  } else if (header[0] == 2) {
    decoder = std::make_unique<xml_reader_binary_new>(stream, builder);
  } else {
    return false;
  }
  builder.begin_document();
  decoder->read_element();
  builder.end_document();
  return !stream.failed();
}

bool parse_tokens(xml_document& document, Fs::i_file& stream, xml_lexer& lexer) {
  const xml_token& first = lexer.next();
  if (first.kind == xml_token_kind::binary_document) return parse_binary(document, stream);
  if (first.kind != xml_token_kind::start_tag) return false;
  element_parser parser(lexer);
  return parser.parse_element(document.set_root(first.name), 1) &&
         lexer.current().kind == xml_token_kind::end_of_input;
}

}  // namespace

bool parse(xml_document& document, Fs::i_file& stream, unsigned& line, unsigned& column) {
  document.clear();
  xml_lexer lexer(stream);
  const bool parsed = parse_tokens(document, stream, lexer);
  line = lexer.line();
  column = lexer.column() + 1;
  return parsed && !stream.failed();
}

}  // namespace Resources
