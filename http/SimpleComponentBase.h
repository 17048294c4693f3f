// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>

#include "http/Component.h"

namespace Core {

// A component whose self-description is fixed at construction.
class SimpleComponentBase : public virtual ComponentManagement::Component {
 public:
  SimpleComponentBase(std::uint32_t id, std::string name, std::uint32_t version_low,
                      std::uint32_t version_high);

  std::uint32_t Id() const override { return id_; }
  // The reference points into this object, so it is valid only while the component lives.
  const std::string& Name() const override { return name_; }
  std::uint64_t Version() const override;

 private:
  std::uint32_t id_;
  std::string name_;
  // Version() puts this half into the lower 32 bits and version_high_ above it, so comparing two
  // versions compares the high halves first.
  std::uint32_t version_low_;
  std::uint32_t version_high_;
};

}  // namespace Core
