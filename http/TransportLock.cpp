// SPDX-License-Identifier: Apache-2.0
#include "http/TransportLock.h"

namespace Http::Curl {

std::recursive_mutex& transport_lock() {
  static std::recursive_mutex lock;
  return lock;
}

}  // namespace Http::Curl
