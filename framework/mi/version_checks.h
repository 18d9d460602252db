// Checks of the version contracts: the base contract of a module or of an exported object, and the
// interface version an accessor was built against. A broken contract throws WrongIfcVersion.
//
// Thread safety: any thread; the checks only read the version slots.
#pragma once

#include <memory>

#include "framework/mi/interfaces.h"
#include "framework/mi/wrong_ifc_version.h"

namespace plx::mi {

void CheckModuleBaseVersion(const IModule& module);

namespace detail {
void check_interface_base(const InterfaceBase& contract, const char* implementation_type_name);
}  // namespace detail

// P: an exported object's interface (derived from InterfaceBase and IExportable).
template <class P>
void CheckInterfaceBaseVersion(const P& object) {
  detail::check_interface_base(object, object.ImplementationTypeName());
}

// The interface version of a checked object against the number the caller was built with.
template <class P>
void CheckInterfaceVersion(const P& object, const char* interface_type_name, unsigned expected) {
  const unsigned reported = object.InterfaceVersion();
  if (reported != expected) {
    throw WrongIfcVersion(interface_type_name, expected, reported, object.ImplementationTypeName(),
                          object.ImplementationAddress());
  }
}

// A part that a module hands out (for example a routing interface): base contract, then P's own version.
// An empty part is not checked.
template <class P>
void CheckPart(const std::shared_ptr<P>& part) {
  if (!part) return;
  CheckInterfaceBaseVersion(*part);
  CheckInterfaceVersion(*part, P::type_name, P::interface_version);
}

}  // namespace plx::mi
