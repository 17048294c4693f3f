// SPDX-License-Identifier: Apache-2.0
#include "monitor/CaughtError.h"

#include <new>

#include "common/SiteTag.h"
#include "messages/Messages.h"

namespace Monitor {

namespace {

// Sorts the exception in flight into a Common::Error by rethrowing it and catching it by type;
// with no exception being handled, the bare throw would call std::terminate.
constexpr std::uint32_t kUnit = 0x0A000002;

}  // namespace

Common::Error caught_error() {
  try {
    throw;
  } catch (const Common::Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return Common::Error::out_of_memory();
  } catch (...) {
    return Common::Error(Common::site_tag(kUnit, 1), kUnexpectedError, TextFormat::Msg::kInternalError.text());
  }
}

}  // namespace Monitor
