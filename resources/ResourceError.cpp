// SPDX-License-Identifier: Apache-2.0
#include "resources/ResourceError.h"

#include "messages/Messages.h"

namespace Resources {

Common::Error resource_error(std::uint64_t site_tag) {
  return Common::Error(site_tag, kResourceErrorCode, TextFormat::Msg::kInternalError.text());
}

}  // namespace Resources
