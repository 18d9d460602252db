#include "framework/mi/version_checks.h"

#include "framework/mi/implementations.h"

namespace plx::mi {
namespace {

template <class Check, class Base, class Contract>
void check_base(const Contract& contract, const char* implementation_type_name) {
  if (const unsigned v = contract.VersionCheckVersion(); v != Check::version_check_version) {
    throw WrongIfcVersion(Check::type_name, Check::version_check_version, v, implementation_type_name,
                          contract.ImplementationAddress());
  }
  if (const unsigned v = contract.BaseVersion(); v != Base::base_version) {
    throw WrongIfcVersion(Base::type_name, Base::base_version, v, implementation_type_name,
                          contract.ImplementationAddress());
  }
}

void this_module_anchor() {}

}  // namespace

const void* ThisModuleAddress() noexcept { return reinterpret_cast<const void*>(&this_module_anchor); }

void CheckModuleBaseVersion(const IModule& module) {
  check_base<IVersionCheck<IModule>, ModuleInterfaceBase>(module, module.ImplementationTypeName());
}

namespace detail {

void check_interface_base(const InterfaceBase& contract, const char* implementation_type_name) {
  check_base<IVersionCheck<IExportable>, InterfaceBase>(contract, implementation_type_name);
}

}  // namespace detail
}  // namespace plx::mi
