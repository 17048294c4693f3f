// SPDX-License-Identifier: Apache-2.0
#include "resources/XmlLexer.h"

#include <cstring>

#include "resources/XmlDocument.h"
#include "resources/XmlUtf8.h"

namespace Resources {

namespace {

// Turns the bytes of an XML stream into tokens, one for each call of next. state_ picks a lex
// function, which either fills token_ and returns true, or returns false so that the loop goes
// round again. The lex functions look ahead with peek, which reads more of the stream when needed,
// and take bytes with consume, which also moves the position. space_ carries white space over from
// one call to the next. The order of tokens is left to the caller.
constexpr std::uint32_t kFirstRead = 4;  // just "BXML", so a binary decoder reads on from the stream
constexpr std::uint32_t kLaterRead = 1024;

struct entity {
  const char* name;  // after '&', with the ';'
  char16_t character;
};
constexpr entity kEntities[] = {
    {"amp;", u'&'}, {"apos;", u'\''}, {"gt;", u'>'}, {"lt;", u'<'}, {"quot;", u'"'},
};

bool is_space(unsigned char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_name_start(unsigned char c) {
  return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_name_char(unsigned char c) {
  return is_name_start(c) || c == '-' || c == '.' || (c >= '0' && c <= '9');
}

int digit_value(unsigned char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

xml_lexer::xml_lexer(Fs::i_file& stream) : stream_(stream) {}

const xml_token& xml_lexer::next() {
  token_.name.clear();
  token_.text.clear();
  if (failed_ || too_large_) {
    error();
    return token_;
  }
  // Bytes are dropped only here, between tokens, so offsets from consumed_ hold while a token is
  // scanned, even when fill makes the buffer grow.
  buffer_.erase(0, consumed_);
  consumed_ = 0;
  for (;;) {
    bool ready = false;
    switch (state_) {
      case state::start: ready = lex_start(); break;
      case state::content: ready = lex_content(); break;
      case state::tag: ready = lex_tag(); break;
      case state::value_double: ready = lex_value('"'); break;
      case state::value_single: ready = lex_value('\''); break;
      case state::cdata: ready = lex_cdata(); break;
      case state::comment: ready = lex_skipped("-->"); break;
      case state::instruction: ready = lex_skipped("?>"); break;
    }
    if (ready) return token_;
  }
}

unsigned char xml_lexer::peek(std::size_t ahead) {
  while (consumed_ + ahead >= buffer_.size() && !at_end_) fill();
  return consumed_ + ahead < buffer_.size() ? static_cast<unsigned char>(buffer_[consumed_ + ahead]) : 0;
}

bool xml_lexer::matches(std::size_t ahead, const char* literal) {
  for (std::size_t i = 0; literal[i]; ++i) {
    if (peek(ahead + i) != static_cast<unsigned char>(literal[i])) return false;
  }
  return true;
}

void xml_lexer::fill() {
  // A short first read is topped up to 4 bytes: after 3 bytes the next request is for 1. More
  // would be lost to the binary decoder, which goes on with the stream itself.
  const std::uint32_t wanted = total_read_ < kFirstRead ? kFirstRead - static_cast<std::uint32_t>(total_read_)
                                                        : kLaterRead;
  const std::size_t old_size = buffer_.size();
  buffer_.resize(old_size + wanted);
  std::uint32_t done = 0;
  stream_.read(buffer_.data() + old_size, wanted, done);
  buffer_.resize(old_size + done);
  total_read_ += done;
  if (total_read_ > kMaxXmlDocumentBytes) too_large_ = true;
  // The NUL marks the end; it is also what every scan stops at.
  if (done == 0 || too_large_) {
    at_end_ = true;
    buffer_.push_back('\0');
  }
}

void xml_lexer::consume(std::size_t count) {
  for (const std::size_t end = consumed_ + count; consumed_ < end; ++consumed_) {
    switch (buffer_[consumed_]) {
      // Tab stops lie every 8 columns: a tab leads from column 5 to 8 and from 8 to 16. Other
      // bytes count one each, so a three-byte character takes 3 columns.
      case '\t': column_ = (column_ | 7) + 1; break;
      case '\n': ++line_; column_ = 0; break;
      default: ++column_; break;
    }
  }
}

bool xml_lexer::error() {
  failed_ = true;
  token_.kind = xml_token_kind::error;
  return true;
}

bool xml_lexer::emit(xml_token_kind kind) {
  token_.kind = kind;
  return true;
}

bool xml_lexer::emit_text(std::u16string text) {
  // In "<a> x  y </a>" the space before x is suppressed, the two before y leave one pending, so
  // the tokens are "x" and " y", and the end tag discards the last space. With empty text and a
  // pending space the token is a single space.
  if (space_ == space::pending) text.insert(text.begin(), u' ');
  space_ = space::off;
  token_.text = std::move(text);
  return emit(xml_token_kind::text);
}

void xml_lexer::note_space() {
  if (space_ == space::off) space_ = space::pending;
}

void xml_lexer::read_name(std::size_t ahead) {
  std::size_t end = ahead;
  while (is_name_char(peek(end))) ++end;
  // Copied by offset after the scan, because peek may have reallocated buffer_. Callers check the
  // first character beforehand.
  token_.name.assign(buffer_, consumed_ + ahead, end - ahead);
  consume(end);
}

bool xml_lexer::emit_decoded(std::size_t length) {
  std::u16string text;
  std::size_t failed_at = 0;
  if (!decode_utf8_strict(std::string_view(buffer_).substr(consumed_, length), text, failed_at)) {
    consume(failed_at);
    return error();
  }
  consume(length);
  return emit_text(std::move(text));
}

bool xml_lexer::emit_run(char quote) {
  std::size_t length = 0;
  // Control characters that do not end the run are left for the strict decoder to reject. Bytes of
  // multi-byte sequences match no stop character.
  for (unsigned char c = peek(0); c != 0 && !is_space(c) && c != '&' && c != '<' && c != static_cast<unsigned char>(quote);
       c = peek(length)) {
    ++length;
  }
  return emit_decoded(length);
}

// For "&#x41;" first_digit is 3, the loop stops at 5 on the ';' with code 0x41, and 6 bytes are
// consumed. The character goes straight to emit_text, so "&#32;" stays as text and is not folded
// like a plain space.
bool xml_lexer::emit_reference() {
  if (peek(1) == '#') {
    const bool hex = peek(2) == 'x';
    const std::size_t first_digit = hex ? 3 : 2;
    std::size_t at = first_digit;
    std::uint32_t code = 0;
    for (int digit; (digit = digit_value(peek(at), hex)) >= 0; ++at) {
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
      if (code > 0xFFFD) return error();  // also keeps long digit strings from overflowing
    }
    if (at == first_digit || peek(at) != ';') return error();
    // A NUL character would cut the NUL-terminated values handed out.
    if (code == 0 || (code >= 0xD800 && code <= 0xDFFF)) return error();
    consume(at + 1);
    return emit_text(std::u16string(1, static_cast<char16_t>(code)));
  }
  for (const entity& known : kEntities) {
    // The ';' is part of the match, so "&amp" without it is an error, as is a name outside the
    // table.
    if (matches(1, known.name)) {
      consume(1 + std::strlen(known.name));
      return emit_text(std::u16string(1, known.character));
    }
  }
  return error();
}

bool xml_lexer::lex_start() {
  state_ = state::content;
  if (matches(0, "BXML")) {
    consume(4);
    return emit(xml_token_kind::binary_document);
  }
  if (matches(0, "\xEF\xBB\xBF")) consume(3);
  return false;
}

bool xml_lexer::lex_content() {
  const unsigned char c = peek(0);
  if (is_space(c)) {
    note_space();
    consume(1);
    return false;
  }
  if (c == 0) {
    // Only the marker appended by fill counts as the end; a NUL byte in the document itself is an
    // error. The marker is not consumed, so further calls give end_of_input again.
    const bool end_marker = at_end_ && !too_large_ && consumed_ + 1 == buffer_.size();
    return end_marker ? emit(xml_token_kind::end_of_input) : error();
  }
  if (c < 32) return error();
  if (c == '&') return emit_reference();
  if (c != '<') return emit_run(0);

  if (matches(1, "!--")) {
    consume(4);
    state_ = state::comment;
    return false;
  }
  if (matches(1, "![CDATA[")) {
    // The pending space goes out as its own token while '<' stays unconsumed; the next call comes
    // back here with the flag off and enters the section.
    if (space_ == space::pending) return emit_text({});
    consume(9);
    space_ = space::off;
    state_ = state::cdata;
    return false;
  }
  if (peek(1) == '?') {
    consume(2);
    state_ = state::instruction;
    return false;
  }
  if (peek(1) == '/') {
    if (!is_name_start(peek(2))) return error();
    consume(2);
    read_name(0);
    space_ = space::off;
    state_ = state::tag;
    return emit(xml_token_kind::end_tag);
  }
  if (!is_name_start(peek(1))) return error();
  if (space_ == space::pending) return emit_text({});
  consume(1);
  read_name(0);
  space_ = space::suppressed;
  state_ = state::tag;
  return emit(xml_token_kind::start_tag);
}

bool xml_lexer::lex_tag() {
  const unsigned char c = peek(0);
  if (is_space(c)) {
    consume(1);
    return false;
  }
  if (c == '/' && peek(1) == '>') {
    consume(2);
    space_ = space::off;
    state_ = state::content;
    return emit(xml_token_kind::empty_element_end);
  }
  if (c == '>') {
    consume(1);
    state_ = state::content;
    return emit(xml_token_kind::tag_end);
  }
  if (is_name_start(c)) {
    read_name(0);
    return emit(xml_token_kind::attribute_name);
  }
  if (c != '=') return error();
  std::size_t at = 1;
  while (is_space(peek(at))) ++at;
  const unsigned char quote = peek(at);
  if (quote != '"' && quote != '\'') return error();
  consume(at + 1);
  space_ = space::suppressed;
  state_ = quote == '"' ? state::value_double : state::value_single;
  return emit(xml_token_kind::equals);
}

bool xml_lexer::lex_value(char quote) {
  const unsigned char c = peek(0);
  if (is_space(c)) {
    note_space();
    consume(1);
    return false;
  }
  // The closing quote gives no token: the caller sees the end of the value when the next token is
  // not text, and an empty value has no text token at all. A pending space is dropped here.
  if (c == static_cast<unsigned char>(quote)) {
    consume(1);
    space_ = space::suppressed;
    state_ = state::tag;
    return false;
  }
  if (c == '&') return emit_reference();
  if (c == '<' || c < 32) return error();
  return emit_run(quote);
}

bool xml_lexer::lex_cdata() {
  const unsigned char c = peek(0);
  if (c == ']') {
    // In "]]]>" the first ']' is not followed by "]>" and becomes text; the second one then starts
    // the terminator.
    if (matches(1, "]>")) {
      consume(3);
      state_ = state::content;
      return false;
    }
    consume(1);
    return emit_text(u"]");
  }
  if (c == '\t' || c == '\n') {
    consume(1);
    return emit_text(std::u16string(1, static_cast<char16_t>(c)));
  }
  if (c == '\r') {
    consume(1);
    return false;
  }
  if (c < 32) return error();
  std::size_t length = 0;
  for (unsigned char next = c; next >= 32 && next != ']'; next = peek(length)) ++length;
  return emit_decoded(length);
}

bool xml_lexer::lex_skipped(const char* terminator) {
  for (;;) {
    if (matches(0, terminator)) {
      consume(std::strlen(terminator));
      state_ = state::content;
      return false;
    }
    const unsigned char c = peek(0);
    // The NUL marker ends up here too, so an unterminated comment or instruction is an error.
    if (c < 32 && !is_space(c)) return error();
    consume(1);
  }
}

}  // namespace Resources
