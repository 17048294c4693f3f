// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

#include "http/DynamicCaster.h"

namespace ComponentManagement {

// A component names itself and offers its interfaces through Cast.
class Component : public virtual Common::DynamicCasterImpl {
 public:
  virtual std::uint32_t Id() const = 0;
  virtual const std::string& Name() const = 0;
  virtual std::uint64_t Version() const = 0;

  // Slots 4 to 8 of the component interface. Nothing in this program calls
  // them; they keep the defaults so that the interface keeps its shape.
  virtual std::uint64_t Reserved4() const { return 1; }
  virtual void Reserved5(void*) {}
  virtual void Reserved6() {}
  virtual void Reserved7() {}
  virtual void Reserved8() {}
};

}  // namespace ComponentManagement
