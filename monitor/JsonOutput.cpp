// SPDX-License-Identifier: Apache-2.0
#include <json/json.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sstream>

#include "common/Utf8.h"
#include "common/Widen.h"
#include "monitor/Formats.h"

namespace Monitor {

namespace {

constexpr int kFormatVersion = 1;

Json::Value text(std::string_view bytes) { return Json::Value(valid_utf8(bytes)); }

// RFC 3339 in UTC with milliseconds: 2026-12-20T18:00:00.123Z.
std::string rfc3339(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto milliseconds = floor<std::chrono::milliseconds>(time);
  const auto day = floor<days>(milliseconds);
  const year_month_day date{day};
  const hh_mm_ss clock{milliseconds - day};
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
  return buffer;
}

Json::Value error_object(const Report& report) {
  if (!report.error.failed()) return Json::Value(Json::nullValue);
  Json::Value object(Json::objectValue);
  object["code"] = error_code_text(report.error.code());
  object["class"] = report.error_class();
  object["text"] = text(Common::narrow(report.error.text()));
  return object;
}

// The port's number as the answer wrote it: whole as a whole number, else as
// the nearest double.
Json::Value port_value(const Quil::Host& host) {
  const std::string_view text = host.port_text;
  if (text.empty()) return Json::Value(host.port);
  std::int64_t whole = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), whole).ptr == text.data() + text.size())
    return Json::Value(static_cast<Json::Int64>(whole));
  double real = 0;
  std::from_chars(text.data(), text.data() + text.size(), real);
  return Json::Value(real);
}

Json::Value address_object(const Network::AddressProbe& address) {
  Json::Value object(Json::objectValue);
  object["address"] = text(address.address);
  object["ok"] = address.ok();
  object["outcome"] = address.outcome;
  object["connect_seconds"] = address.connect_seconds ? Json::Value(*address.connect_seconds) : Json::Value();
  return object;
}

Json::Value host_object(const HostReport& host) {
  Json::Value object(Json::objectValue);
  object["host"] = text(host.host.host);
  object["port"] = port_value(host.host);
  object["name"] = text(host.host.name);
  object["ok"] = host.probe.ok();
  object["outcome"] = host.probe.outcome;
  object["addresses"] = Json::Value(Json::arrayValue);
  for (const Network::AddressProbe& address : host.probe.addresses) object["addresses"].append(address_object(address));
  return object;
}

const char* result_word(const Report& report) {
  if (report.error.failed()) return "error";
  return report.hosts_failed() == 0 ? "ok" : "failed";
}

}  // namespace

std::string valid_utf8(std::string_view bytes) {
  std::string text;
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = Common::utf8_sequence(bytes, at, code_point);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      ++at;
    } else {
      text.append(bytes.substr(at, length));
      at += length;
    }
  }
  return text;
}

std::string json_output(const Report& report) {
  Json::Value root(Json::objectValue);
  root["format"] = kFormatVersion;
  root["service"] = text(report.service);
  root["started"] = rfc3339(report.started);
  root["duration_seconds"] = report.duration_seconds;
  root["status"] = status_word(report.status());
  root["result"] = result_word(report);
  root["error"] = error_object(report);
  root["hosts"] = Json::Value(Json::arrayValue);
  for (const HostReport& host : report.hosts) root["hosts"].append(host_object(host));

  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  builder["precision"] = 6;
  builder["precisionType"] = "decimal";
  return Json::writeString(builder, root) + "\n";
}

}  // namespace Monitor
