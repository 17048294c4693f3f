// SPDX-License-Identifier: Apache-2.0
#pragma once
// Decoders of binary XML ("BXML" versions 1 and 2), which report the
// document to an xml_reader_interface. They read on from a stream that is
// positioned after the 6-byte header.
//
// Numbers are unsigned variable-length integers (7 bits per byte, least
// significant group first, bit 7 set when a byte follows). Names are interned
// per document: the first occurrence of an index is followed by the name's
// length and bytes, later occurrences are the index alone.
//
// Malformed data sets "The file is corrupted." (0x4000d) on the stream; a
// stream that ends early holds "The end of the file has been reached."
// (0x40002). Either way the decoder stops and the stream holds the error.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "common/NonCopyable.h"
#include "fs/file_object.h"
#include "resources/XmlEvents.h"

namespace Resources {

class xml_reader_core : private Common::NonCopyable {
 public:
  xml_reader_core(Fs::i_file& stream, xml_reader_interface& events);
  virtual ~xml_reader_core();

  // Reads one element with everything inside it and reports it. False when
  // the stream holds an error afterwards.
  virtual bool read_element() = 0;

 protected:
  bool read_byte(unsigned char& byte);
  bool read_integer(std::uint64_t& value);
  bool read_bytes(std::uint64_t length, std::string& bytes);
  // The name of a dictionary index, defining it on first use. The reference
  // stays valid for the decoder's life.
  const std::string* read_name(std::uint64_t index);
  // Sets "The file is corrupted." on the stream; returns false.
  bool corrupted(std::uint32_t site);

  Fs::i_file& stream_;
  xml_reader_interface& events_;

 private:
  std::unordered_map<std::uint64_t, std::string> names_;
  std::uint64_t budget_ = kMaxXmlDocumentBytes;
};

// Version 1: name, attribute count (one byte), the attributes (name, string
// value), the text count N (children + 1, at least 1), the first text, then
// N - 1 times a child followed by a text.
class xml_reader_binary_old : public xml_reader_core {
 public:
  using xml_reader_core::xml_reader_core;
  bool read_element() override;

 private:
  bool read_element(unsigned depth);
  bool read_text();
};

// Version 2: name index (0 ends a child list), attribute pairs up to a name
// index of 0, a text, then children each followed by a text up to a name
// index of 0. Texts and values are a number V and V / 2 bytes; bit 0 of a
// text's V marks a narrow text.
class xml_reader_binary_new : public xml_reader_core {
 public:
  using xml_reader_core::xml_reader_core;
  bool read_element() override;

 private:
  // ended is true when the index read was the end of a child list.
  bool read_element(unsigned depth, bool& ended);
  bool read_text();
};

}  // namespace Resources
