// SPDX-License-Identifier: Apache-2.0
#pragma once
// The elements of a JSON text whose root is an array, found by a cheap scan
// that builds no values, so that each element can be read on its own: a
// reader's values take many times the memory of their text.
//
// The scan knows only what separates elements: strings (with their
// escapes), the comments the reader allows ("/* */", and "//" to the line
// end), brackets and braces, commas, and the token the reader takes as a
// separator after a comment behind an object member's value. Whether an element is JSON is left
// to the reader; reading "[" + element + "]" for every element accepts
// exactly the texts that reading the whole array accepts.

#include <cstddef>
#include <string_view>

namespace Quil {

// The index of the first byte at or after at that is neither blank (space,
// tab, line feed, carriage return) nor part of a comment.
std::size_t skip_blanks(std::string_view text, std::size_t at);

struct ElementSpan {
  // Right after the '[' or ',' in front of the element, blanks included.
  std::size_t begin = 0;
  // The ',' or ']' after the element, or the end of the text.
  std::size_t end = 0;
  // Whether a ',' or ']' ends the element (not the end of the text).
  bool closed = false;
};

class ArrayElements {
 public:
  // text[open] is the '[' of the root array.
  ArrayElements(std::string_view text, std::size_t open) : text_(text), at_(open + 1) {}

  // The next element; false after the last one, and at once for an array
  // with nothing but white space inside. An element may hold no value where
  // the array lacks one ("[1,]", "[/**/]").
  bool next(ElementSpan& span);

 private:
  std::string_view text_;
  std::size_t at_;
  bool done_ = false;
  bool first_ = true;
};

}  // namespace Quil
