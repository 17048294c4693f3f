// SPDX-License-Identifier: Apache-2.0
#include <charconv>
#include <chrono>
#include <cstdio>

#include "common/Utf8.h"
#include "common/Widen.h"
#include "monitor/Formats.h"
#include "monitor/SignInTimes.h"

namespace Monitor {

namespace {

constexpr int kFormatVersion = 1;

// RFC 3339 in UTC with milliseconds: 2026-12-20T18:00:00.123Z.
std::string rfc3339(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds towards the past for times before 1970 too, so the time of day taken from the
  // difference is never negative.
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

// Six decimals without trailing zeros, independent of the locale.
void append_seconds(std::string& out, double value) {
  // Fixed notation, never an exponent: 0.031 becomes "0.031000" and then "0.031"; 2 becomes
  // "2.000000", then "2." and at last "2".
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6).ptr;
  std::string_view digits(text, static_cast<std::size_t>(end - text));
  // Zeros are cut only behind a decimal point; without this test a whole number such as 100 would
  // lose digits.
  if (digits.find('.') != std::string_view::npos) {
    digits = digits.substr(0, digits.find_last_not_of('0') + 1);
    if (digits.back() == '.') digits.remove_suffix(1);
  }
  out += digits;
}

// The name goes out unescaped, so it must be a plain literal; only the value passes through
// append_json_string. Separators are left to the caller.
void append_member(std::string& out, const char* name, std::string_view bytes) {
  out += '"';
  out += name;
  out += "\": ";
  append_json_string(out, bytes);
}

// Writes the value alone, after the caller has written the key, so null and the object fit the
// same place. The error's own code and text appear twice: at the top and as the first entry of
// "reasons".
void append_error(std::string& out, const Report& report) {
  if (!report.error.failed()) {
    out += "null";
    return;
  }
  out += "{";
  append_member(out, "code", error_code_text(report.error.code()));
  out += ", ";
  append_member(out, "class", word(report.error_class()));
  out += ", \"reason\": ";
  if (const std::optional<TlsReason> reason = report.tls_reason()) {
    append_json_string(out, word(*reason));
  } else {
    out += "null";
  }
  out += ", ";
  append_member(out, "text", Common::narrow(report.error.text()));
  out += ", \"reasons\": [";
  // Empty before the first record and a comma from then on, since the chain's length is not known
  // beforehand.
  const char* separator = "";
  for (Common::Error record = report.error; record.failed(); record = record.reason()) {
    out += separator;
    separator = ", ";
    out += "{";
    append_member(out, "code", error_code_text(record.code()));
    out += ", ";
    append_member(out, "text", Common::narrow(record.text()));
    out += "}";
  }
  out += "]}";
}

// Both "ok" and "outcome" are taken from the probe, so a reader can test the flag without knowing
// the outcome words.
void append_address(std::string& out, const Network::AddressProbe& address) {
  out += "{";
  append_member(out, "address", address.address);
  out += address.ok() ? ", \"ok\": true, " : ", \"ok\": false, ";
  append_member(out, "outcome", address.outcome_word());
  out += ", \"connect_seconds\": ";
  // An absent time becomes null and not 0, which would read as an immediate connect.
  if (address.connect_seconds) {
    append_seconds(out, *address.connect_seconds);
  } else {
    out += "null";
  }
  out += "}";
}

void append_host(std::string& out, const HostReport& host) {
  out += "{";
  append_member(out, "host", host.listed.host);
  // The port is written without quotes, as a number, so port_text has to give digits only.
  out += ", \"port\": " + port_text(host.listed) + ", ";
  append_member(out, "name", host.listed.name);
  out += host.probe.ok() ? ", \"ok\": true, " : ", \"ok\": false, ";
  append_member(out, "outcome", word(host.probe.outcome));
  out += ", \"addresses\": [";
  for (std::size_t i = 0; i < host.probe.addresses.size(); ++i) {
    if (i > 0) out += ", ";
    append_address(out, host.probe.addresses[i]);
  }
  out += "]}";
}

void append_seconds_or_null(std::string& out, std::optional<double> seconds) {
  if (seconds) {
    append_seconds(out, *seconds);
  } else {
    out += "null";
  }
}

// The key is always present in the report; null stands for a run that has no certificate to show.
void append_certificate(std::string& out, const Report& report) {
  const std::optional<CertificateExpiry> expiry = report.certificate();
  if (!expiry) {
    out += "null";
    return;
  }
  out += "{";
  append_member(out, "not_after", utc_time_text(expiry->not_after));
  out += ", \"days_left\": " + std::to_string(expiry->days_left) + ", ";
  append_member(out, "subject", expiry->subject);
  out += ", ";
  append_member(out, "issuer", expiry->issuer);
  out += "}";
}

// Every phase named, null where the sign-in did not get to it.
void append_signin(std::string& out, const Report& report) {
  // Holds the reached phases only, so each of the five names is looked up in it and stays null
  // when not found. A sign-in that stopped during the connect still gives all five keys, and a
  // reader never meets a missing one.
  const std::vector<PhaseTime> reached = sign_in_phases(report.signin.times);
  out += "{";
  for (const SignInPhase phase : {SignInPhase::kResolve, SignInPhase::kConnect, SignInPhase::kTls,
                                  SignInPhase::kProcessing, SignInPhase::kTransfer}) {
    std::optional<double> seconds;
    for (const PhaseTime& time : reached)
      if (time.phase == phase) seconds = time.seconds;
    out += std::string("\"") + phase_name(phase) + "\": ";
    append_seconds_or_null(out, seconds);
    out += ", ";
  }
  out += "\"total\": ";
  append_seconds_or_null(out, sign_in_seconds(report.signin.times));
  out += "}";
}

// The error is tested first: a run that ended in one may have no failed host and would otherwise
// read "ok".
const char* result_word(const Report& report) {
  if (report.error.failed()) return "error";
  return report.hosts_failed() == 0 ? "ok" : "failed";
}

}  // namespace

std::string cut_text(std::string_view bytes, std::size_t max_bytes) {
  // Made valid before it is measured, since the repair may change the length and the cut below
  // relies on whole characters.
  const std::string text = Common::valid_utf8(bytes);
  if (text.size() <= max_bytes) return text;
  // text is longer than max_bytes here, so text[end] exists. With "aé" (61 C3 A9) and a bound of
  // 2, text[2] is a continuation byte and end steps back to 1, giving "a...". The dots come on top
  // of the bound, so the result can be max_bytes + 3 bytes long.
  std::size_t end = max_bytes;
  // Back to the first byte of the character that does not fit.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "...";
}

void append_json_string(std::string& out, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : Common::valid_utf8(bytes)) {
    // Unsigned for the comparison with 0x20 and the shifts: where char is signed, the bytes of a
    // UTF-8 character are negative and would be taken for control characters.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// One string is filled, handed to the sink after each host and cleared, so it holds one host at a
// time however long the list is. The first write carries the head together with the first host. A
// sink therefore sees pieces that are not JSON by themselves, and the document is complete only
// after the last write.
void json_output(const Report& report, Sink& sink) {
  std::string out = "{\n  \"format\": " + std::to_string(kFormatVersion) + ",\n  ";
  append_member(out, "login", report.login);
  out += ",\n  ";
  append_member(out, "service", report.service);
  out += ",\n  ";
  append_member(out, "service_host", service_host(report.service));
  out += ",\n  ";
  append_member(out, "started", rfc3339(report.started));
  out += ",\n  \"duration_seconds\": ";
  append_seconds(out, report.duration_seconds);
  out += ",\n  ";
  append_member(out, "status", status_word(report.status()));
  out += ",\n  ";
  append_member(out, "result", result_word(report));
  out += ",\n  \"error\": ";
  append_error(out, report);
  out += ",\n  \"certificate\": ";
  append_certificate(out, report);
  out += ",\n  \"signin\": ";
  append_signin(out, report);
  out += ",\n  \"hosts\": [";
  for (std::size_t i = 0; i < report.hosts.size(); ++i) {
    // The comma goes before every host but the first, so nothing has to be taken back after the
    // last.
    out += i == 0 ? "\n    " : ",\n    ";
    append_host(out, report.hosts[i]);
    sink.write(out);
    out.clear();
  }
  // An account without hosts gets "[]" on one line; this write then carries the head as well,
  // since the loop wrote nothing.
  out += report.hosts.empty() ? "]\n}\n" : "\n  ]\n}\n";
  sink.write(out);
}

}  // namespace Monitor
