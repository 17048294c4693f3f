// SPDX-License-Identifier: Apache-2.0
#pragma once
// Common::Error: the one error type of the program.
//
// An error is a handle on a chain of immutable, reference-counted records.
// The empty handle (or a first record with code 0) means success. Handles
// are cheap to copy: they share the chain. A record is never changed once
// another handle can see it; set_reason copies a shared first record.
//
// Errors are thrown by value and caught by const reference. Building,
// attaching and releasing never throw: when memory runs out the error built
// is the static out-of-memory record (code 0xFFF2).

#include <cstdint>
#include <string>

namespace Common {

struct ErrorRecord;

// Codes reserved for the error model itself.
inline constexpr std::uint32_t kSystemCodeErrorCode = 0xFFF0;
inline constexpr std::uint32_t kOutOfMemoryErrorCode = 0xFFF2;

// The name every record answers for narrow_value("$module").
inline constexpr const char kModuleName[] = "tarvix_vs_s_48909";

class Error {
 public:
  Error() noexcept = default;
  // A record without text. A code of 0 gives the empty error.
  Error(std::uint64_t site_tag, std::uint32_t code) noexcept;
  // A record with a UTF-16 text; a catalog text is kept by pointer.
  Error(std::uint64_t site_tag, std::uint32_t code, const char16_t* text) noexcept;
  // A record with an 8-bit text, rendered widened byte for byte.
  Error(std::uint64_t site_tag, std::uint32_t code, const char* text) noexcept;

  // A record naming the failed system function.
  static Error function_text(std::uint64_t site_tag, std::uint32_t code,
                             const char16_t* text, const char* function) noexcept;
  // The same with the file the function worked on.
  static Error function_file_text(std::uint64_t site_tag, std::uint32_t code,
                                  const char16_t* text, const char* function,
                                  const char16_t* filename) noexcept;
  // A record carrying a path and a 64-bit hints value.
  static Error path_hints(std::uint64_t site_tag, std::uint32_t code,
                          const char16_t* path, std::uint64_t hints) noexcept;
  // A system_code record: code 0xFFF0, the system code as its "code" value
  // and the system's message as its text. On Linux the system code is errno.
  static Error system_code(std::uint64_t site_tag, std::uint32_t system_code) noexcept;
  // A handle on the static out-of-memory record.
  static Error out_of_memory() noexcept;

  Error(const Error& other) noexcept;
  Error(Error&& other) noexcept;
  Error& operator=(const Error& other) noexcept;
  Error& operator=(Error&& other) noexcept;
  ~Error();

  bool failed() const noexcept;
  std::uint32_t code() const noexcept;
  std::uint64_t site_tag() const noexcept;
  std::u16string text() const;
  std::uint64_t integer_value(const char* name) const noexcept;
  const char* narrow_value(const char* name) const noexcept;
  const char16_t* wide_value(const char* name) const noexcept;
  // Comma-separated names of the first record's values; null when empty.
  const char* value_names() const noexcept;

  // The first record's reason, shared; empty when there is none.
  Error reason() const noexcept;
  // Makes inner's chain the reason of the first record, replacing any old
  // reason. On the empty error, the error becomes inner.
  Error& set_reason(const Error& inner) noexcept;
  // set_reason with a new system_code record (its own fixed site tag).
  Error& attach_system_code(std::uint32_t system_code) noexcept;

  // The first record, for renderings that walk the chain.
  const ErrorRecord* record() const noexcept { return first_; }

 private:
  explicit Error(ErrorRecord* adopted) noexcept;
  ErrorRecord* first_ = nullptr;
};

// The bar-prefixed report the entry prints when an error ends the run.
std::string console_text(const Error& error);

// The system's message for a system code (errno on Linux), cleaned up:
// carriage returns removed, one final line feed removed, and the final full
// stop of a one-line text removed. Empty when the system has no text.
std::u16string system_text(std::uint32_t system_code);

}  // namespace Common
