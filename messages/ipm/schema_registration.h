// Registration of the client-parameters schema with the protocol-buffer runtime.
//
// The runtime registers a compiled schema file under the name written inside its descriptor and looks it up
// by that name, so the schema is registered once per process under kSchemaFileName, shared by the modules.
// The per-module name (the file name, "_" and the module's load address) is formed for the modules' records;
// nothing looks the file up by it. Only one module of a process may therefore carry the schema: a second copy
// registers the same name, which is the runtime's fatal error when that module loads.
//
// Threading: register_client_parameters_schema runs under the runtime's once-flag and lock and may be called
// from any thread, any number of times; per_module_schema_name is a pure function.
#pragma once

#include <cstdint>
#include <string>

namespace plx::messages::ipm {

// The file name inside the schema's descriptor.
inline constexpr char kSchemaFileName[] = "plx/framework/gpb/ipm/ipm.proto";

// kSchemaFileName, "_" and the low 32 bits of `load_address` as eight lower-case hexadecimal digits.
std::string per_module_schema_name(std::uintptr_t load_address);

// Builds the schema's descriptors and the message's reflection now rather than on first use. A schema that
// the runtime cannot then find under kSchemaFileName is the runtime's fatal error (logged, then its
// fatal-error exception).
void register_client_parameters_schema();

}  // namespace plx::messages::ipm
