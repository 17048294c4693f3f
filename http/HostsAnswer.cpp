// SPDX-License-Identifier: Apache-2.0
#include "http/HostsAnswer.h"

#include <json/reader.h>
#include <json/value.h>

#include <string>
#include <utility>

#include "common/Error.h"
#include "common/SiteTag.h"
#include "core/TokenReplacer.h"

namespace Quil {

namespace {

constexpr std::uint32_t kUnit = 0x47000003;

[[noreturn]] void raise_parse_error(std::uint32_t site, std::string_view detail) {
  const std::u16string text = Core::replace_token(u"Failed to parse json: {0}", detail);
  throw Common::Error(Common::site_tag(kUnit, site), kJsonParseError, text.c_str());
}

std::string member_label(Json::ArrayIndex index, const char* member) {
  return "hosts[" + std::to_string(index) + "]." + member;
}

// jsoncpp would also turn a number into its digits; the service's hosts and
// names are strings, so only what the answer's shape allows is read.
std::string read_text(const Json::Value& element, Json::ArrayIndex index, const char* member) {
  const Json::Value& value = element[member];
  if (!value.isNull() && !value.isString() && !value.isBool()) {
    raise_parse_error(3, member_label(index, member) + " is not a string");
  }
  return value.asString();
}

std::uint32_t read_port(const Json::Value& element, Json::ArrayIndex index) {
  const Json::Value& value = element["port"];
  // Exactly what asUInt accepts: a whole or real number from 0 to
  // 4294967295 (a real one truncated), a boolean, or null.
  if (!value.isConvertibleTo(Json::uintValue)) {
    raise_parse_error(4, member_label(index, "port") + " is not a number from 0 to 4294967295");
  }
  return value.asUInt();
}

std::vector<Host> read_hosts(const Json::Value& root) {
  if (root.isObject()) raise_parse_error(5, "the answer is an object, not an array of hosts");
  std::vector<Host> hosts;
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& element = root[i];
    if (!element.isObject() && !element.isNull()) {
      raise_parse_error(6, "hosts[" + std::to_string(i) + "] is not an object");
    }
    Host host;
    host.host = read_text(element, i, "host");
    host.name = read_text(element, i, "name");
    host.port = read_port(element, i);
    hosts.push_back(std::move(host));
  }
  return hosts;
}

}  // namespace

std::vector<Host> ReadHostsAnswer(std::string_view body) {
  // jsoncpp reports some faults (nesting too deep, conversions) by
  // exception; this is where they become the program's error.
  try {
    Json::Value root;
    Json::Reader reader;
    const char* const begin = body.empty() ? "" : body.data();
    // Comments are skipped, not collected: nothing reads them, and
    // collecting them costs time that grows with an answer full of them.
    if (!reader.parse(begin, begin + body.size(), root, false)) {
      raise_parse_error(1, reader.getFormattedErrorMessages());
    }
    return read_hosts(root);
  } catch (const Json::Exception& failure) {
    raise_parse_error(2, failure.what());
  }
}

}  // namespace Quil
