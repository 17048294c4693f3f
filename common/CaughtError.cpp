// SPDX-License-Identifier: Apache-2.0
#include "common/CaughtError.h"

#include <new>

#include "messages/Messages.h"

namespace Common {

Error caught_error(std::uint64_t unexpected_site_tag, std::uint32_t unexpected_code) {
  try {
    throw;
  } catch (const Error& error) {
    return error;
  } catch (const std::bad_alloc&) {
    return Error::out_of_memory();
  } catch (...) {
    return Error(unexpected_site_tag, unexpected_code, TextFormat::Msg::kInternalError.text());
  }
}

}  // namespace Common
