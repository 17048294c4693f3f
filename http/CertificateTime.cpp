// SPDX-License-Identifier: Apache-2.0
#include "http/CertificateTime.h"

#include <algorithm>
#include <array>
#include <chrono>

namespace Http {

namespace {

// Reads the text from left to right; any mismatch makes it fail for good.
class Cursor {
 public:
  // Only a view is kept, so the text passed in must outlive the cursor.
  explicit Cursor(std::string_view text) : text_(text) {}

  bool ok() const { return ok_; }
  // Failure is sticky, so this one check after the last step covers every step before it; text
  // left over, such as a second blank after GMT, fails it too.
  bool at_end() const { return ok_ && text_.empty(); }

  void skip_blanks() {
    while (!text_.empty() && text_.front() == ' ') text_.remove_prefix(1);
  }

  void literal(std::string_view expected) {
    // substr stops at the end of the text, so a text that is too short compares unequal instead of
    // throwing.
    if (!ok_ || text_.substr(0, expected.size()) != expected) {
      ok_ = false;
      return;
    }
    text_.remove_prefix(expected.size());
  }

  // Between min_digits and max_digits decimal digits.
  int number(std::size_t min_digits, std::size_t max_digits) {
    // No call asks for more than nine digits, so the value stays below 1000000000 and fits an int.
    int value = 0;
    std::size_t digits = 0;
    while (ok_ && digits < max_digits && !text_.empty() && text_.front() >= '0' && text_.front() <= '9') {
      value = value * 10 + (text_.front() - '0');
      text_.remove_prefix(1);
      ++digits;
    }
    // After an earlier failure the loop reads nothing and this returns 0, so a result means
    // something only once at_end() has held.
    if (digits < min_digits) ok_ = false;
    return value;
  }

  // "Jan" to "Dec" as 1 to 12.
  int month_name() {
    static constexpr std::array<std::string_view, 12> kNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (std::size_t i = 0; ok_ && i < kNames.size(); ++i) {
      if (text_.substr(0, 3) == kNames[i]) {
        text_.remove_prefix(3);
        return static_cast<int>(i) + 1;
      }
    }
    ok_ = false;
    return 0;
  }

  // A fraction of a second, read and dropped.
  void optional_fraction() {
    // A missing fraction is no failure, but a dot needs one to nine digits after it; a tenth digit
    // stays in the text and fails the literal that follows.
    if (!ok_ || text_.empty() || text_.front() != '.') return;
    text_.remove_prefix(1);
    number(1, 9);
  }

 private:
  std::string_view text_;
  bool ok_ = true;
};

// Values as read, not yet checked for range: two digits let month 13 or hour 99 through, and
// unix_time turns them down.
struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

void clock_time(Cursor& in, Fields& fields) {
  fields.hour = in.number(2, 2);
  in.literal(":");
  fields.minute = in.number(2, 2);
  in.literal(":");
  fields.second = in.number(2, 2);
  in.optional_fraction();
}

// "Feb  2 15:22:49 2027 GMT": the day is padded with a blank.
std::optional<Fields> openssl_form(std::string_view text) {
  Cursor in(text);
  Fields fields;
  fields.month = in.month_name();
  // Takes both "Feb  2", with two blanks, and "Feb 12", with one; number(1, 2) then reads the day
  // without its padding.
  in.skip_blanks();
  fields.day = in.number(1, 2);
  in.literal(" ");
  clock_time(in, fields);
  in.literal(" ");
  fields.year = in.number(4, 4);
  in.literal(" GMT");
  if (!in.at_end()) return std::nullopt;
  return fields;
}

// "2027-02-02 15:22:49 GMT".
std::optional<Fields> decoder_form(std::string_view text) {
  Cursor in(text);
  Fields fields;
  fields.year = in.number(4, 4);
  in.literal("-");
  fields.month = in.number(2, 2);
  in.literal("-");
  fields.day = in.number(2, 2);
  in.literal(" ");
  clock_time(in, fields);
  in.literal(" GMT");
  if (!in.at_end()) return std::nullopt;
  return fields;
}

// The range checks come before any arithmetic, since converting a date that is not ok(), such as
// 30 February, would give an unspecified or shifted day.
std::optional<std::int64_t> unix_time(const Fields& fields) {
  using namespace std::chrono;
  const year_month_day date{year{fields.year}, month{static_cast<unsigned>(fields.month)},
                            day{static_cast<unsigned>(fields.day)}};
  // A leap second (:60) is the last second of its minute.
  if (!date.ok() || fields.hour > 23 || fields.minute > 59 || fields.second > 60) return std::nullopt;
  // For 2027-02-02 15:22:49 this is 20851 days; 20851 * 86400 + 15 * 3600 + 22 * 60 + 49 gives
  // 1801581769.
  const std::int64_t days_since_epoch = sys_days{date}.time_since_epoch().count();
  return days_since_epoch * 86400 + fields.hour * 3600 + fields.minute * 60 + std::min(fields.second, 59);
}

}  // namespace

std::optional<std::int64_t> ParseCertificateTime(std::string_view text) {
  // One form starts with a letter and the other with a digit, so no text fits both; each attempt
  // reads from the start with its own cursor.
  std::optional<Fields> fields = openssl_form(text);
  if (!fields) fields = decoder_form(text);
  if (!fields) return std::nullopt;
  return unix_time(*fields);
}

}  // namespace Http
