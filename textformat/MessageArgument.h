// SPDX-License-Identifier: Apache-2.0
#pragma once
// One argument of a formatted message: a value of exactly one of six kinds.
// The kind numbers are fixed; sub-formats test them in this order.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "common/Error.h"
#include "textformat/TimeValue.h"

namespace TextFormat {

class MessageArgument {
 public:
  enum Kind : int {
    kReal = 0,
    kSigned = 1,
    kUnsigned = 2,
    kString = 3,
    kTime = 4,
    kError = 5,
  };

  explicit MessageArgument(double value) : value_(std::in_place_index<kReal>, value) {}
  // Any signed integer is kind 1, any unsigned one kind 2 (bool excluded).
  template <std::signed_integral T>
  explicit MessageArgument(T value)
      : value_(std::in_place_index<kSigned>, static_cast<std::int64_t>(value)) {}
  template <std::unsigned_integral T>
    requires(!std::same_as<T, bool>)
  explicit MessageArgument(T value)
      : value_(std::in_place_index<kUnsigned>, static_cast<std::uint64_t>(value)) {}
  explicit MessageArgument(std::u16string value)
      : value_(std::in_place_index<kString>, std::move(value)) {}
  explicit MessageArgument(std::u16string_view value)
      : value_(std::in_place_index<kString>, value) {}
  explicit MessageArgument(const char16_t* value)
      : value_(std::in_place_index<kString>, value) {}
  explicit MessageArgument(const TimeValue& value) : value_(std::in_place_index<kTime>, value) {}
  explicit MessageArgument(const Common::Error& value)
      : value_(std::in_place_index<kError>, value) {}

  Kind kind() const noexcept { return static_cast<Kind>(value_.index()); }

  // Each accessor requires the matching kind.
  double real() const { return std::get<kReal>(value_); }
  std::int64_t signed_value() const { return std::get<kSigned>(value_); }
  std::uint64_t unsigned_value() const { return std::get<kUnsigned>(value_); }
  const std::u16string& string() const { return std::get<kString>(value_); }
  const TimeValue& time() const { return std::get<kTime>(value_); }
  const Common::Error& error() const { return std::get<kError>(value_); }

 private:
  std::variant<double, std::int64_t, std::uint64_t, std::u16string, TimeValue, Common::Error>
      value_;
};

}  // namespace TextFormat
