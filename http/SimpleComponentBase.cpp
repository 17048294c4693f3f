// SPDX-License-Identifier: Apache-2.0
#include "http/SimpleComponentBase.h"

#include <utility>

namespace Core {

// Keeps a component's id, name and version halves as given, and joins the halves when asked.
SimpleComponentBase::SimpleComponentBase(std::uint32_t id, std::string name,
                                         std::uint32_t version_low, std::uint32_t version_high)
    : id_(id), name_(std::move(name)), version_low_(version_low), version_high_(version_high) {}

std::uint64_t SimpleComponentBase::Version() const {
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined; high 1 and low 2 give
  // 0x100000002.
  return (std::uint64_t{version_high_} << 32) | version_low_;
}

}  // namespace Core
