// SPDX-License-Identifier: Apache-2.0
#pragma once
// Site tags name the place that raised an error. The high 32 bits are one
// value per source file, the low 32 bits one value per raise site in it.
// Each folder owns a range of unit values (high 16 bits):
//   app 0x0A00, common 0x0C00, textformat 0x7F00, core 0xC000,
//   resources 0x2E00, http 0x4700, network 0x6E00, fs 0xF500, platform 0x9100.

#include <cstdint>

namespace Common {

constexpr std::uint64_t site_tag(std::uint32_t unit, std::uint32_t site) {
  return (static_cast<std::uint64_t>(unit) << 32) | site;
}

}  // namespace Common
