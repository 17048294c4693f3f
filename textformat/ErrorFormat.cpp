// SPDX-License-Identifier: Apache-2.0
#include "textformat/ErrorFormat.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Widen.h"
#include "messages/Messages.h"
#include "platform/KnownSystemMessage.h"
#include "textformat/NumberText.h"

namespace TextFormat {

namespace {

// Writes an error as text over several lines: its message, its code, the named values of its
// record and its tag, then the same for its reason. Each added line brings its own line break
// through this prefix, so no part needs to know what follows it.
constexpr std::u16string_view kIndent = u"\n    ";

// A system code record whose own text is empty: ask the system once more,
// and say so plainly when it has no text for the code either.
std::u16string system_code_text(const Common::Error& error) {
  std::u16string text;
  const std::uint64_t code = error.integer_value("code");
  if (code == 0) return text;
  const std::optional<std::string> message =
      Platform::known_system_message(static_cast<int>(static_cast<std::uint32_t>(code)));
  if (!message) return u"Unknown Win32 error";
  text += Common::widen(*message);
  trim_blanks(text);
  return text;
}

void append_quoted(std::u16string& out, std::u16string_view text) {
  // An empty text adds no quotes, so the line ends after the equals sign.
  if (text.empty()) return;
  out += u'"';
  out += text;
  out += u'"';
}

void append_value(std::u16string& out, const Common::Error& error, const char* name) {
  // The getters are tried from wide text to narrow text; a name with neither is written as an
  // integer, in decimal and hexadecimal.
  if (const char16_t* wide = error.wide_value(name)) {
    append_quoted(out, wide);
  } else if (const char* narrow = error.narrow_value(name)) {
    append_quoted(out, Common::widen(narrow));
  } else {
    const std::uint64_t value = error.integer_value(name);
    out += Common::widen(std::to_string(value));
    out += u" (0x";
    out += hex_digits(value);
    out += u')';
  }
}

void append_values(std::u16string& out, const Common::Error& error) {
  const char* names = error.value_names();
  if (names == nullptr) return;
  std::string_view rest = names;
  // For "a,b" the first pass takes "a" and leaves "b"; the second finds no comma, takes the rest
  // and stops.
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string name(rest.substr(0, comma));
    out += kIndent;
    out += Common::widen(name);
    out += u" = ";
    append_value(out, error, name.c_str());
    if (comma == std::string_view::npos) break;
    out += u',';
    rest.remove_prefix(comma + 1);
  }
}

class ErrorFormatImpl final : public ErrorFormat {
 public:
  std::u16string Format(const Common::Error& error) const override {
    std::u16string out = error.text();
    // The system is asked only when the error has no text of its own.
    if (out.empty() && error.code() == Common::kSystemCodeErrorCode) out = system_code_text(error);
    out += kIndent;
    out += Msg::kError.text();
    out += u": 0x";
    out += hex_digits(error.code());
    if (error.record() != nullptr) append_values(out, error);
    out += kIndent;
    out += u"Tag: 0x";
    out += hex_digits(error.site_tag());
    const Common::Error reason = error.reason();
    // A reason with code 0 ends the chain; each other reason adds one level of recursion.
    if (reason.code() != 0) {
      out += u'\n';
      out += Format(reason);
    }
    return out;
  }
};

}  // namespace

std::unique_ptr<ErrorFormat> CreateErrorFormat() { return std::make_unique<ErrorFormatImpl>(); }

}  // namespace TextFormat
