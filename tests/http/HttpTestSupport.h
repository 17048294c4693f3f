// SPDX-License-Identifier: Apache-2.0
#pragma once
// Helpers shared by the tests of http/.

#include <memory>
#include <string>
#include <utility>

#include "common/Error.h"
#include "common/Widen.h"
#include "http/CurlGlobalOptions.h"

namespace HttpTest {

// The error the call raised; the empty error when it raised none.
template <class Call>
Common::Error raised_error(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const Common::Error& error) {
    return error;
  }
  return {};
}

// Options that verify the service against the given CA directory only, as
// the service client sets them.
inline std::shared_ptr<const Http::Curl::GlobalOptions> verifying(const std::string& ca_path) {
  auto options = std::make_shared<Http::Curl::GlobalOptions>();
  options->caPath = ca_path;
  return options;
}

using Common::narrow;

}  // namespace HttpTest
