// SPDX-License-Identifier: Apache-2.0
#include "monitor/CaughtError.h"

#include "common/CaughtError.h"
#include "common/SiteTag.h"

namespace Monitor {

namespace {

constexpr std::uint32_t kUnit = 0x0A000002;

}  // namespace

Common::Error caught_error() { return Common::caught_error(Common::site_tag(kUnit, 1), kUnexpectedError); }

}  // namespace Monitor
