// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as the body of the service's hosts answer. Every
// input must give a hosts list or a Common::Error with the parse code and a
// text, never a crash or another exception.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/Error.h"
#include "http/HostsAnswer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    (void)Quil::ReadHostsAnswer(body);
  } catch (const Common::Error& error) {
    if (error.code() != Quil::kJsonParseError || error.text().empty()) std::abort();
  }
  return 0;
}
