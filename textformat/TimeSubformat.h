// SPDX-License-Identifier: Apache-2.0
#pragma once
// "date", "time" and "date_time": a time value in the user's locale form.
// The style "short" selects the short date; "long", "full", any other style
// and none the long date.

#include <memory>

#include "textformat/Subformat.h"
#include "textformat/TimeFormat.h"

namespace TextFormat {

class TimeSubformat final : public Subformat {
 public:
  explicit TimeSubformat(Common::TimeKind kind) : kind_(kind) {}

  void format(std::u16string& output, const MessageArgument& argument,
              const PlaceholderFields& fields) override;

 private:
  Common::TimeKind kind_;
  // The formatter made for the last style used; replaced when the style changes.
  Common::TimeStyle style_ = Common::TimeStyle::kFull;
  std::unique_ptr<Common::TimeFormat> times_;
};

}  // namespace TextFormat
