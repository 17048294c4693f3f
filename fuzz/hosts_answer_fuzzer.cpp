// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as the body of the service's hosts answer. Every
// input must give a hosts list or a Common::Error with the parse code and a
// text, never a crash or another exception. An answer whose root is an
// array is read one element at a time: the verdict on its text, and the
// reader's messages, must be those of reading the whole text at once.
// Reading any number as a port gives the same hosts wherever the strict
// reading gives hosts.
#include <json/reader.h>
#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "common/Widen.h"
#include "http/HostsAnswer.h"
#include "http/JsonArrayElements.h"

namespace {

// The reader's messages for the whole text; none when it reads.
std::optional<std::string> whole_text_fault(std::string_view body) {
  Json::Reader reader;
  Json::Value root;
  const char* const begin = body.empty() ? "" : body.data();
  try {
    if (!reader.parse(begin, begin + body.size(), root, false)) return reader.getFormattedErrorMessages();
  } catch (const Json::Exception& failure) {
    return std::string(failure.what());
  }
  return std::nullopt;
}

bool is_text_fault(const std::string& text) {
  return text.starts_with("Failed to parse json: * Line") || text.starts_with("Failed to parse json: Exceeded");
}

}  // namespace

// AddressSanitizer keeps the stack of every allocation and release in a
// store it never frees. Debian's jsoncpp is built without frame pointers, so
// beyond its own frame the fast unwinder reads whatever the reader's
// recursion left on the stack, and a deeply nested input adds new stacks
// on every run: about 2.5 KB a run, out of memory within the hour. Two
// frames (the allocator and its caller) are exact and few. A finding
// replayed with ASAN_OPTIONS=malloc_context_size=30 shows whole stacks.
extern "C" const char* __asan_default_options() { return "malloc_context_size=2"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // As the transport's body, a string: the reader looks one byte past a
  // final carriage return.
  const std::string body(reinterpret_cast<const char*>(data), size);
  std::optional<std::string> text;
  std::optional<std::vector<Quil::Host>> hosts;
  try {
    hosts = Quil::ReadHostsAnswer(body);
  } catch (const Common::Error& error) {
    if (error.code() != Quil::kJsonParseError || error.text().empty()) std::abort();
    text = Common::narrow(error.text());
  }
  // Any number as a port: what the strict reading accepts reads the same.
  try {
    const std::vector<Quil::Host> any = Quil::ReadHostsAnswer(body, Quil::PortNumbers::kAny);
    if (hosts && any != *hosts) std::abort();
  } catch (const Common::Error& error) {
    if (error.code() != Quil::kJsonParseError || hosts) std::abort();
  }
  const std::size_t root = Quil::skip_blanks(body, 0);
  if (root < body.size() && body[root] == '[') {
    const std::optional<std::string> fault = whole_text_fault(body);
    if (fault && text != "Failed to parse json: " + *fault) std::abort();
    if (!fault && text && is_text_fault(*text)) std::abort();
  }
  return 0;
}
