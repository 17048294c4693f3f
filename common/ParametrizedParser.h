// SPDX-License-Identifier: Apache-2.0
#pragma once
// The command-line parser: one token per call becomes a plain argument, a
// flag or a parameter (keyword and value), reported to a handler. Its
// grammar is three sets built by the caller: option prefixes, value
// separators and keywords.
//
//   prefixed token:  <prefix><keyword>             a flag
//                    <prefix><keyword><sep><value> a parameter
//   other token:     a plain argument
//
// Sets are ordered by comparing 16-bit units as unsigned numbers, a string
// before every longer string it begins (std::u16string's own order). Prefixes
// and separators are tried from the greatest down, so "/" before "-" and
// "=" before ":". A keyword that is not known raises Common::Error
// kParseCommandLineError, which does not name the token.

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "common/NonCopyable.h"
#include "common/TokenEnumerator.h"

namespace Common {

inline constexpr std::uint32_t kParseCommandLineError = 0xA;

// Receives what the parser makes of each token.
class CommandLineArgumentHandler : private NonCopyable {
 public:
  virtual ~CommandLineArgumentHandler() = default;
  virtual void on_argument(std::u16string_view token) = 0;
  virtual void on_flag(std::u16string_view keyword) = 0;
  virtual void on_parameter(std::u16string_view keyword, std::u16string_view value) = 0;
};

class CommandLineParser : private NonCopyable {
 public:
  virtual ~CommandLineParser() = default;
  // Parses the current token and advances past it. On a parse error the
  // enumerator is not advanced.
  virtual void parse(TokenEnumerator& tokens, CommandLineArgumentHandler& handler) const = 0;
  virtual bool is_case_sensitive() const = 0;
};

namespace ParametrizedParser {

using TextSet = std::set<std::u16string, std::less<>>;

// One ordered set of texts without duplicates.
class Items {
 protected:
  void insert(std::u16string item) { items_.insert(std::move(item)); }
  const TextSet& items() const { return items_; }

 private:
  TextSet items_;
};

class Prefixes : private NonCopyable {
 public:
  virtual ~Prefixes() = default;
  // True when token begins with a prefix; rest is then the token without
  // it, and unchanged otherwise.
  virtual bool strip(std::u16string_view token, std::u16string& rest) const = 0;
  virtual std::unique_ptr<Prefixes> clone() const = 0;
};

class ValueSeparators : private NonCopyable {
 public:
  virtual ~ValueSeparators() = default;
  // True when text holds a separator: key is the text before its first
  // occurrence, value the text after. Both unchanged otherwise.
  virtual bool split(std::u16string_view text, std::u16string& key, std::u16string& value) const = 0;
  virtual std::unique_ptr<ValueSeparators> clone() const = 0;
};

class Keywords : private NonCopyable {
 public:
  virtual ~Keywords() = default;
  virtual bool is_flag(std::u16string_view keyword) const = 0;
  virtual bool is_parameter(std::u16string_view keyword) const = 0;
  virtual std::unique_ptr<Keywords> clone() const = 0;
  virtual bool is_case_sensitive() const = 0;
};

class PrefixBuilder final : public Prefixes, private Items {
 public:
  PrefixBuilder() = default;
  PrefixBuilder(const PrefixBuilder& other) : Prefixes(), Items(other) {}
  // Adds the prefix widened byte for byte.
  PrefixBuilder& add(std::string_view prefix);

  bool strip(std::u16string_view token, std::u16string& rest) const override;
  std::unique_ptr<Prefixes> clone() const override;
};

class ValueSeparatorBuilder final : public ValueSeparators, private Items {
 public:
  ValueSeparatorBuilder() = default;
  ValueSeparatorBuilder(const ValueSeparatorBuilder& other) : ValueSeparators(), Items(other) {}
  // Adds the separator widened byte for byte.
  ValueSeparatorBuilder& add(std::string_view separator);

  bool split(std::u16string_view text, std::u16string& key, std::u16string& value) const override;
  std::unique_ptr<ValueSeparators> clone() const override;
};

// Keywords compared exactly, unit by unit.
struct KeywordTraits {
  static constexpr bool kCaseSensitive = true;
  static std::u16string normalize(std::u16string_view keyword) { return std::u16string(keyword); }
};

// Keywords compared by their lower-case form (root-locale case mapping); a
// keyword whose mapping fails is used as written.
struct CaseInsensitiveKeywordTraits {
  static constexpr bool kCaseSensitive = false;
  static std::u16string normalize(std::u16string_view keyword);
};

template <class Traits>
class KeywordsBuilder final : public Keywords, private Traits {
 public:
  KeywordsBuilder() = default;
  KeywordsBuilder(const KeywordsBuilder& other)
      : Keywords(), Traits(other), flags_(other.flags_), parameters_(other.parameters_) {}

  KeywordsBuilder& add_flag(std::u16string_view keyword) {
    flags_.insert(Traits::normalize(keyword));
    return *this;
  }
  KeywordsBuilder& add_parameter(std::u16string_view keyword) {
    parameters_.insert(Traits::normalize(keyword));
    return *this;
  }

  bool is_flag(std::u16string_view keyword) const override {
    return flags_.contains(Traits::normalize(keyword));
  }
  bool is_parameter(std::u16string_view keyword) const override {
    return parameters_.contains(Traits::normalize(keyword));
  }
  std::unique_ptr<Keywords> clone() const override { return std::make_unique<KeywordsBuilder>(*this); }
  bool is_case_sensitive() const override { return Traits::kCaseSensitive; }

 private:
  TextSet flags_;
  TextSet parameters_;
};

// A parser that owns clones of the three sets.
std::unique_ptr<CommandLineParser> make_parser(const Prefixes& prefixes, const ValueSeparators& separators,
                                               const Keywords& keywords);

}  // namespace ParametrizedParser

}  // namespace Common
