// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>

namespace Http {

// An empty login means that no credentials are sent.
struct Credentials {
  std::u16string login;
  std::u16string password;
};

}  // namespace Http
