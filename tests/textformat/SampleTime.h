// SPDX-License-Identifier: Apache-2.0
#pragma once
// The moment the date and time tests format: Tuesday, 5 March 2024, 13:04:05.

#include "textformat/TimeValue.h"

namespace TestSupport {

inline TextFormat::TimeValue tuesday_afternoon() {
  TextFormat::TimeValue value;
  value.year = 2024;
  value.month = 3;
  value.day_of_week = 2;
  value.day = 5;
  value.hour = 13;
  value.minute = 4;
  value.second = 5;
  value.valid = true;
  return value;
}

}  // namespace TestSupport
