// SPDX-License-Identifier: Apache-2.0
#pragma once
// The process-wide lock that serialises every transfer and libcurl's global
// initialisation and clean-up. Internal to http/.

#include <mutex>

namespace Http::Curl {

std::recursive_mutex& transport_lock();

}  // namespace Http::Curl
