// SPDX-License-Identifier: Apache-2.0
#include "http/HostsAnswer.h"

#include <json/reader.h>
#include <json/value.h>

#include <optional>
#include <string>
#include <utility>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "core/TokenReplacer.h"
#include "http/JsonArrayElements.h"

namespace Quil {

namespace {

constexpr std::uint32_t kUnit = 0x47000003;

[[noreturn]] void raise_parse_error(std::uint32_t site, std::string_view detail) {
  const std::u16string text = Core::replace_token(u"Failed to parse json: {0}", detail);
  throw Common::Error(Common::site_tag(kUnit, site), kJsonParseError, text.c_str());
}

std::string element_label(std::size_t index) { return "hosts[" + std::to_string(index) + "]"; }

std::string member_label(std::size_t index, const char* member) { return element_label(index) + "." + member; }

// jsoncpp would also turn a number into its digits; the service's hosts and
// names are strings, so only what the answer's shape allows is read.
std::string read_text(const Json::Value& element, std::size_t index, const char* member) {
  const Json::Value& value = element[member];
  if (!value.isNull() && !value.isString() && !value.isBool()) {
    raise_parse_error(3, member_label(index, member) + " is not a string");
  }
  return value.asString();
}

// text: what the element's value was read from.
void read_port(Host& host, const Json::Value& element, std::size_t index, std::string_view text, PortNumbers ports) {
  const Json::Value& value = element["port"];
  // Exactly what asUInt accepts: a whole or real number from 0 to
  // 4294967295 (a real one truncated), a boolean, or null.
  const bool convertible = value.isConvertibleTo(Json::uintValue);
  if (!convertible && !(ports == PortNumbers::kAny && value.isNumeric())) {
    raise_parse_error(4, member_label(index, "port") + " is not a number from 0 to 4294967295");
  }
  host.port = convertible ? value.asUInt() : 0;
  if (value.isNumeric()) {
    const auto start = static_cast<std::size_t>(value.getOffsetStart());
    host.port_text = text.substr(start, static_cast<std::size_t>(value.getOffsetLimit()) - start);
  }
}

Host read_host(const Json::Value& element, std::size_t index, std::string_view text, PortNumbers ports) {
  if (!element.isObject() && !element.isNull()) raise_parse_error(6, element_label(index) + " is not an object");
  Host host;
  host.host = read_text(element, index, "host");
  host.name = read_text(element, index, "name");
  read_port(host, element, index, text, ports);
  return host;
}

// The reader counts "\r\n", a lone "\r" and "\n" as one line end each.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t at) {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return {line, at - line_start + 1};
}

// Reads the elements of the answer's array one at a time, each as the
// one element of an array of its own, so that only one element's values
// exist at any time.
class ElementReader {
 public:
  explicit ElementReader(std::string_view body) : body_(body) {}

  // The element's value; its faults raise the reader's messages, naming
  // places in the whole answer.
  const Json::Value& read(const ElementSpan& span) {
    text_.assign(1, '[');
    text_.append(body_.substr(span.begin, span.end - span.begin));
    if (span.closed) text_ += ']';
    root_ = Json::Value();
    if (!reader_.parse(text_.data(), text_.data() + text_.size(), root_, false) || root_.size() != 1) {
      raise_parse_error(1, messages_in_place(span));
    }
    return root_[0];
  }

  // The text the last element was read from, which its values' offsets
  // count in.
  std::string_view text() const { return text_; }

 private:
  // The reader's messages for the element, read again behind blanks that
  // put it where it stands in the answer. A blank element is followed by a
  // comma, so that the reader names the value missing there.
  std::string messages_in_place(const ElementSpan& span) const {
    const auto [line, column] = line_and_column(body_, span.begin);
    // The '[' or ',' before the element stands on its line, so column >= 2.
    std::string text(line - 1, '\n');
    text.append(column - 2, ' ');
    text += '[';
    text.append(body_.substr(span.begin, span.end - span.begin));
    if (span.closed) text += root_.size() == 0 ? ',' : ']';
    Json::Reader reader;
    Json::Value root;
    reader.parse(text.data(), text.data() + text.size(), root, false);
    return reader.getFormattedErrorMessages();
  }

  std::string_view body_;
  std::string text_;
  Json::Reader reader_;
  Json::Value root_;
};

// Bounds the memory that reading takes: the hosts themselves, and one
// element's values at a time.
std::size_t count_elements(std::string_view body, std::size_t open) {
  ArrayElements elements(body, open);
  ElementSpan span;
  std::size_t count = 0;
  while (elements.next(span)) {
    if (span.end - span.begin > kMaxHostEntryBytes) {
      raise_parse_error(8, element_label(count) + " is longer than " + std::to_string(kMaxHostEntryBytes) + " bytes");
    }
    if (++count > kMaxHosts) raise_parse_error(7, "the answer lists more than " + std::to_string(kMaxHosts) + " hosts");
  }
  return count;
}

// A fault of the text anywhere comes before a fault of the shape, as when
// the whole answer is read at once.
std::vector<Host> read_host_array(std::string_view body, std::size_t open, PortNumbers ports) {
  std::vector<Host> hosts;
  hosts.reserve(count_elements(body, open));
  ElementReader reader(body);
  ArrayElements elements(body, open);
  ElementSpan span;
  std::optional<Common::Error> shape_fault;
  for (std::size_t index = 0; elements.next(span); ++index) {
    const Json::Value& element = reader.read(span);
    if (shape_fault) continue;
    try {
      hosts.push_back(read_host(element, index, reader.text(), ports));
    } catch (const Common::Error& fault) {
      shape_fault = fault;
    }
  }
  if (shape_fault) throw *shape_fault;
  return hosts;
}

// Any root but an array holds no hosts.
std::vector<Host> read_other_root(std::string_view body) {
  Json::Value root;
  Json::Reader reader;
  const char* const begin = body.empty() ? "" : body.data();
  // Comments are skipped, not collected: nothing reads them, and
  // collecting them costs time that grows with an answer full of them.
  if (!reader.parse(begin, begin + body.size(), root, false)) {
    raise_parse_error(1, reader.getFormattedErrorMessages());
  }
  return {};
}

}  // namespace

std::vector<Host> ReadHostsAnswer(std::string_view body, PortNumbers ports) {
  // jsoncpp reports some faults (nesting too deep, conversions) by
  // exception; this is where they become the program's error.
  try {
    const std::size_t root = skip_blanks(body, 0);
    if (root < body.size() && body[root] == '[') return read_host_array(body, root, ports);
    // An object's members would all be read before it could be refused.
    if (root < body.size() && body[root] == '{') raise_parse_error(5, "the answer is an object, not an array of hosts");
    return read_other_root(body);
  } catch (const Json::Exception& failure) {
    raise_parse_error(2, failure.what());
  }
}

}  // namespace Quil
