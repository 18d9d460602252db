// The base templates of implementations: `Module<I>` for a module implementing the module interface I,
// `Exportable<I>` for an exported object implementing I. They supply the version slots (the implementation
// gives only InterfaceVersion and ImplementationTypeName) and keep the live-instance counters.
//
// Thread safety: as the implementation; the slots are constant.
#pragma once

#include "framework/mi/instance_counters.h"
#include "framework/mi/interfaces.h"

namespace plx::mi {

// An address in the code of the module this library is compiled into (each module has its own copy).
const void* ThisModuleAddress() noexcept;

template <class I>
class Module : public I {
 public:
  Module() { RegisterModuleInstance(); }
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  ~Module() override { UnregisterModuleInstance(); }

  const char& Marker() const override {
    static const char marker = 0;
    return marker;
  }
  unsigned VersionCheckVersion() const override { return 1; }
  const void* ImplementationAddress() const override { return ThisModuleAddress(); }
  unsigned BaseVersion() const override { return ModuleInterfaceBase::base_version; }
};

template <class I>
class Exportable : public I {
 public:
  unsigned VersionCheckVersion() const override { return 1; }
  const void* ImplementationAddress() const override { return ThisModuleAddress(); }
  unsigned BaseVersion() const override { return InterfaceBase::base_version; }
};

}  // namespace plx::mi
