// SPDX-License-Identifier: Apache-2.0
#pragma once
// Reads an XML document from a stream: text XML (UTF-8) or binary XML
// (a stream that starts with "BXML", version 1 or 2).
//
//   Resources::xml_document document;
//   unsigned line = 0, column = 0;
//   if (!Resources::parse(document, *stream, line, column)) report(line, column);
//
// Malformed input never throws: the result is false, and the tree read up to
// the error stays in the document. Nesting deeper than kMaxXmlDepth and
// documents larger than kMaxXmlDocumentBytes fail the parse.

#include "fs/file_object.h"
#include "resources/XmlDocument.h"

namespace Resources {

// Replaces the document's tree with the one read from the stream. True when
// the whole stream was one well-formed document and the stream holds no
// error. Line and column (both from 1) tell where reading stopped.
bool parse(xml_document& document, Fs::i_file& stream, unsigned& line, unsigned& column);

}  // namespace Resources
