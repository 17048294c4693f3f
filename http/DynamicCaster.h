// SPDX-License-Identifier: Apache-2.0
#pragma once
// An object that can be asked, by the name of an interface type, for a
// pointer to itself seen through that interface. The names are those the
// run-time type information reports (interface_name<T>()): stable and unique
// per interface class within the program.

#include <map>
#include <string>
#include <typeinfo>

namespace Common {

class DynamicCaster {
 public:
  virtual ~DynamicCaster() = default;
  // This object as the named interface, or null (also for a null name).
  virtual void* Cast(const char* type_name) = 0;
};

class DynamicCasterImpl : public virtual DynamicCaster {
 public:
  void* Cast(const char* type_name) override;
  // Stores the pair when both are non-null; a name registered again gets
  // the new pointer.
  void Register(const char* type_name, void* pointer);

 private:
  // Keyed by the exact bytes of the name.
  std::map<std::string, void*, std::less<>> interfaces_;
};

template <class Interface>
const char* interface_name() {
  return typeid(Interface).name();
}

// The caster as Interface, or null when it does not offer it.
template <class Interface>
Interface* cast(DynamicCaster& caster) {
  return static_cast<Interface*>(caster.Cast(interface_name<Interface>()));
}

}  // namespace Common
