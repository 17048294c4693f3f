// SPDX-License-Identifier: Apache-2.0
#include "http/JsonArrayElements.h"

#include <algorithm>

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
  std::size_t depth = 0;
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c == '"') {
      at_ = string_end(text_, at_);
      continue;
    }
    if (starts_comment(text_, at_)) {
      at_ = comment_end(text_, at_);
      continue;
    }
    if (depth == 0 && (c == ',' || c == ']')) break;
    if (c == '[' || c == '{') ++depth;
    // A closing brace with nothing open is the reader's to refuse.
    if ((c == ']' || c == '}') && depth > 0) --depth;
    ++at_;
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
