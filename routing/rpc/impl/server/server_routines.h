// The server routines of the five interfaces: what each checks of a call and to which operation of the
// receiving endpoint it hands it. Installed once as the interfaces' default entry points and as the run-down
// of orphaned secure contexts.
//
// Threading: the runtime calls the routines on its threads, any number at once; they never throw to it.
#pragma once

#include <cstdint>

namespace plx::event_routing::rpc::impl {

// Idempotent.
void InstallServerRoutines();

// 641: the module is closed or the context's registration was withdrawn.
inline constexpr std::int32_t k_status_closed = 641;
inline constexpr std::int32_t k_status_unknown_context = static_cast<std::int32_t>(0x80070006);
inline constexpr std::int32_t k_status_fail = static_cast<std::int32_t>(0x80004005);
inline constexpr std::int32_t k_status_not_implemented = static_cast<std::int32_t>(0x80004001);
inline constexpr std::int32_t k_status_access_denied = static_cast<std::int32_t>(0x80070005);

}  // namespace plx::event_routing::rpc::impl
