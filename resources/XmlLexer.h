// SPDX-License-Identifier: Apache-2.0
#pragma once
// The tokens of text XML, read from a stream into a growing buffer.
//
// White space is folded as the lexer goes, by a pending-space flag: white
// space at the start of an element's content, at the start of a value and
// before the root is dropped; every other run becomes one space where more
// text or a start tag follows, and disappears before an end tag, a closing
// quote or the end of input.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/NonCopyable.h"
#include "fs/file_object.h"

namespace Resources {

enum class xml_token_kind {
  error,
  binary_document,  // the stream starts with "BXML"; the lexer read those 4 bytes only
  end_of_input,
  text,
  start_tag,          // name
  end_tag,            // name
  attribute_name,     // name
  equals,             // '=' with its opening quote
  tag_end,            // '>'
  empty_element_end,  // "/>"
};

struct xml_token {
  xml_token_kind kind = xml_token_kind::error;
  std::string name;
  std::u16string text;
};

class xml_lexer : private Common::NonCopyable {
 public:
  explicit xml_lexer(Fs::i_file& stream);

  // The next token; the reference stays valid and is overwritten by the
  // next call. After an error every call gives an error.
  const xml_token& next();
  // The token the last call of next gave.
  const xml_token& current() const noexcept { return token_; }

  // Position after the consumed bytes: line from 1, column from 0.
  unsigned line() const noexcept { return line_; }
  unsigned column() const noexcept { return column_; }

 private:
  enum class state { start, content, tag, value_double, value_single, cdata, comment, instruction };
  enum class space { off, pending, suppressed };

  // The byte `ahead` bytes past the consumed ones; 0 past the end of input.
  unsigned char peek(std::size_t ahead);
  bool matches(std::size_t ahead, const char* literal);
  void fill();
  void consume(std::size_t count);

  // Each returns true when token_ holds the token to hand out.
  bool lex_start();
  bool lex_content();
  bool lex_tag();
  bool lex_value(char quote);
  bool lex_cdata();
  bool lex_skipped(const char* terminator);

  bool error();
  bool emit(xml_token_kind kind);
  bool emit_text(std::u16string text);
  bool emit_reference();
  // A run that ends before white space, '&', '<', the quote or the end.
  bool emit_run(char quote);
  // Decodes the next length bytes as one text token.
  bool emit_decoded(std::size_t length);
  void read_name(std::size_t ahead);
  void note_space();

  Fs::i_file& stream_;
  std::string buffer_;
  std::size_t consumed_ = 0;
  std::uint64_t total_read_ = 0;
  bool at_end_ = false;
  bool too_large_ = false;
  bool failed_ = false;
  unsigned line_ = 1;
  unsigned column_ = 0;
  state state_ = state::start;
  space space_ = space::suppressed;
  xml_token token_;
};

}  // namespace Resources
