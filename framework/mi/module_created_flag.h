// The process-wide flag that says a framework module exists: when a module wrapper creates its module it
// stores true in the process-local storage under the product id of the module's own version resource, "_",
// the interface's type name with the class keyword in front and "_created". The host reads it before it
// stores a module's configuration, which a module already created would never see.
//
// A module whose version resource has no product id records under the empty product id, which is what a
// reader without one builds too.
//
// Thread safety: any thread (the storage lock serialises the store).
#pragma once

#include <string>

namespace plx::mi {

// The flag's name for `interface_type_name` (e.g. "plx::log::detail::ILogModule") in this module.
std::string ModuleCreatedFlagName(const char* interface_type_name);
// A failure to store the flag is reported, never thrown: it must not fail the module's creation.
void RecordModuleCreated(const char* interface_type_name) noexcept;

}  // namespace plx::mi
