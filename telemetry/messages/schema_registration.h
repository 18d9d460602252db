// Registration of the telemetry schemas of the full runtime (format 1's records, the error report and the
// hardware description) with the protocol-buffer runtime.
//
// The runtime registers a compiled schema file under the name written inside its descriptor; these three are
// registered once per process under the names below, so only one module of a process may carry them.
//
// Threading: register_telemetry_schemas runs under the runtime's once-flags and may be called from any thread,
// any number of times.
#pragma once

namespace plx::telemetry::messages {

inline constexpr const char* kSchemaFileNames[] = {
    "plx/framework/gpb/tolbin/dorad_analytics_sender.proto",
    "plx/framework/gpb/tolbin/error_msg.proto",
    "plx/framework/gpb/tolbin/device_info.proto",
};

// Builds the schemas' descriptors and their messages' reflection now rather than on first use. A schema that
// the runtime cannot then find under its name is the runtime's fatal error.
void register_telemetry_schemas();

}  // namespace plx::telemetry::messages
