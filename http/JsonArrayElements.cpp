// SPDX-License-Identifier: Apache-2.0
#include "http/JsonArrayElements.h"

#include <algorithm>
#include <string>

namespace Quil {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool starts_comment(std::string_view text, std::size_t at) {
  return text[at] == '/' && at + 1 < text.size() && (text[at + 1] == '*' || text[at + 1] == '/');
}

// The index after the comment that starts at at; the end of the text for one
// left open.
std::size_t comment_end(std::string_view text, std::size_t at) {
  if (text[at + 1] == '*') {
    const std::size_t close = text.find("*/", at + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  const std::size_t line_end = text.find_first_of("\r\n", at + 2);
  return line_end == std::string_view::npos ? text.size() : line_end;
}

// The index after the string that starts at at; the end of the text for one
// left open.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\') {
      ++at;
    } else if (text[at] == '"') {
      return at + 1;
    }
  }
  return text.size();
}

// The index after the token that starts at at when the reader takes
// whatever comes as a separator (below): a string, a '/' that starts no
// comment together with the character after it, or one character (of a
// number or a literal, whose other characters change nothing here).
std::size_t separator_end(std::string_view text, std::size_t at) {
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '/') return std::min(at + 2, text.size());
  return at + 1;
}

// Follows the reader through the brackets and braces open inside an
// element, and where it stands in the innermost object: after a member's
// value and a comment the reader takes whatever token comes next as the
// separator, a bracket too (where that member's name is empty, a '}' then
// ends the object: {"": 1 /**/ [} is the object {"": 1}).
class Nesting {
 public:
  bool empty() const { return open_.empty(); }
  bool takes_any_separator() const { return in_object() && state_ == State::kAfterComment; }

  void comment() {
    if (in_object() && state_ == State::kAfterValue) state_ = State::kAfterComment;
  }
  void separator() { state_ = State::kName; }
  void string() {
    if (!in_object()) return;
    if (state_ == State::kName) {
      state_ = State::kColon;
    } else if (state_ == State::kValue) {
      state_ = State::kAfterValue;
    }
  }
  void open(char bracket) {
    open_ += bracket;
    state_ = State::kName;
  }
  // A closing one with nothing open is the reader's to refuse.
  void close() {
    if (!open_.empty()) open_.pop_back();
    state_ = State::kAfterValue;
  }
  // Any other character: a ',', a ':', or part of a number or literal.
  void other(char c) {
    if (!in_object()) return;
    if (c == ',') {
      state_ = State::kName;
    } else if (c == ':' && state_ == State::kColon) {
      state_ = State::kValue;
    } else if (state_ == State::kValue) {
      state_ = State::kAfterValue;
    }
  }

 private:
  enum class State { kName, kColon, kValue, kAfterValue, kAfterComment };

  bool in_object() const { return !open_.empty() && open_.back() == '{'; }

  std::string open_;
  State state_ = State::kName;
};

}  // namespace

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size()) {
    if (is_blank(text[at])) {
      ++at;
    } else if (starts_comment(text, at)) {
      at = comment_end(text, at);
    } else {
      break;
    }
  }
  return at;
}

bool ArrayElements::next(ElementSpan& span) {
  if (done_) return false;
  span.begin = at_;
  Nesting nesting;
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (starts_comment(text_, at_)) {
      nesting.comment();
      at_ = comment_end(text_, at_);
    } else if (is_blank(c)) {
      ++at_;
    } else if (nesting.empty() && (c == ',' || c == ']')) {
      break;
    } else if (nesting.takes_any_separator() && c != '}') {
      nesting.separator();
      at_ = separator_end(text_, at_);
    } else if (c == '"') {
      nesting.string();
      at_ = string_end(text_, at_);
    } else {
      if (c == '[' || c == '{') {
        nesting.open(c);
      } else if (c == ']' || c == '}') {
        nesting.close();
      } else {
        nesting.other(c);
      }
      ++at_;
    }
  }
  span.end = at_;
  span.closed = at_ < text_.size();
  done_ = !span.closed || text_[at_] == ']';
  ++at_;
  // As for the reader, only white space makes an empty array: "[/**/]" is
  // an array whose value is missing.
  const std::string_view inside = text_.substr(span.begin, span.end - span.begin);
  const bool empty_array = first_ && done_ && span.closed && std::all_of(inside.begin(), inside.end(), is_blank);
  first_ = false;
  return !empty_array;
}

}  // namespace Quil
