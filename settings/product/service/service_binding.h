// The process-wide way to the product's service: one binding to its endpoint "<brand prefix>Pxsm", counted by
// its users, that reaches only a server running as LocalSystem (mutual authentication: a process that takes
// the endpoint's name while the service is down receives no setting), and one context handle of
// `PxsmSettingsRpc`, opened by the first call and reopened once when the service no longer knows it.
//
// `CallWithContext` turns every failure into a result: 0x80046400 (`k_call_failed`) with the thread's last
// error set to 1115 after the library's exit, to 0x80046402 when no context handle could be opened, or to the
// call's own failure code (a stale handle refused again after its reopening among them, 1818 for a service
// that did not answer in time, 1825 for a server of another account); 0x80046401 when the service opened no
// handle. Otherwise it returns the procedure's result; the procedure's status is the caller's affair.
//
// Threading: any thread. Calls on the shared handle take no lock; the binding lock serialises acquisition,
// release and every (re)opening. A discarded handle is destroyed once the last call that read it returned.
#pragma once

#include <cstdint>
#include <string>

#include "settings/product/service/settings_rpc.h"

namespace plx::projects::settings_av::rpc {

inline constexpr std::int32_t k_call_failed = static_cast<std::int32_t>(0x80046400);
inline constexpr std::int32_t k_no_context = static_cast<std::int32_t>(0x80046401);
inline constexpr std::int32_t k_context_unavailable = static_cast<std::int32_t>(0x80046402);

// One more user; the first creates the binding. False after the library's exit, while the count is
// negative, or when the first user's binding could not be made (the count stays: the binding is tried again
// only once the count has come back to 0).
bool AcquireServiceBinding();
// One user less (false at a count of 0 or less), or with `force` all of them; the release that ends the last
// use frees the binding and closes the context handle (false when the service could not be told).
bool ReleaseServiceBinding(bool force);

namespace detail {
using procedure_fn = std::int32_t (*)(void* procedure, client::context handle);
std::int32_t CallWithContext(procedure_fn call, void* procedure);
}  // namespace detail

// One call of a procedure from 18 on: `procedure(handle)` runs a client stub on the shared context handle.
template <class Procedure>
std::int32_t CallWithContext(Procedure&& procedure) {
  return detail::CallWithContext(
      [](void* p, client::context handle) -> std::int32_t { return (*static_cast<Procedure*>(p))(handle); },
      const_cast<void*>(static_cast<const void*>(&procedure)));
}

// `GetStringWithDefault` with the caller's text as the default; the text becomes the service's when the call
// succeeded with status 0 or 3567 and a text came back, else it keeps its content. `status` starts as
// E_FAIL.
std::int32_t FetchStringWithDefault(std::int32_t store, const std::wstring& location, const std::wstring& section,
                                    const wchar_t* key, std::wstring& text, std::int32_t& status);

// The endpoint name of the service: the brand prefix and "Pxsm".
const std::wstring& ServiceEndpointName();

}  // namespace plx::projects::settings_av::rpc
