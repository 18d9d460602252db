// `PxsmSettingsRpc`: the local RPC interface through which the product's service lends its settings store,
// and the client stubs of the procedures this system calls (0, 1 and 18 to 25).
//
// Every procedure from 18 on takes the context handle, the store type and the location, section and key
// texts, then its own parameters; a reply starts with the procedure's 32-bit result, then the outputs in the
// order of the parameters (docs/formats/settings-service-rpc.md). A stub raises, as a generated one does, on
// every failure of the call (RpcRaiseException): RPC_X_NULL_REF_POINTER for a null text before anything is
// sent, RPC_X_BAD_STUB_DATA for a malformed reply, RPC_S_CALL_CANCELLED for a call the service did not answer
// within `k_call_timeout_ms` of machine time (local RPC has no call time-out of its own: each call is made
// asynchronous and waited for with that bound). Out texts are the runtime's (`malloc`ed); the caller frees
// them with `free`.
//
// Threading: any thread, several calls at once on one context handle.
#pragma once

#include <cstdint>

#include "platform/rpc/rpc.h"

namespace plx::projects::settings_av::rpc {

inline constexpr GUID k_settings_rpc_uuid = {0xeb915940, 0x6276, 0x11d2, {0xb8, 0xe7, 0x00, 0x60, 0x97, 0xc5, 0x9f, 0x07}};
inline constexpr USHORT k_settings_rpc_major = 4;
inline constexpr USHORT k_settings_rpc_minor = 0;
inline constexpr GUID k_ndr_syntax_uuid = {0x8a885d04, 0x1ceb, 0x11c9, {0x9f, 0xe8, 0x08, 0x00, 0x2b, 0x10, 0x48, 0x60}};
inline constexpr DWORD k_call_timeout_ms = 30000;

enum settings_procedure : unsigned {
  k_open_context = 0,
  k_close_context = 1,
  k_get_int32 = 18,
  k_get_int64 = 19,
  k_get_string_to_buffer = 20,
  k_get_string_with_default = 21,
  k_set_int32 = 22,
  k_set_int64 = 23,
  k_set_string = 24,
  k_delete_value = 25,
  k_procedure_count = 26,
};

// The client description of the interface: UUID, version 4.0, NDR 2.0.
const RPC_CLIENT_INTERFACE* SettingsRpcClientInterface();

// Signed 64-bit values travel as two 32-bit words, the low one first.
inline void PutInt64(platform::rpc::wire_writer& out, std::int64_t value) {
  const auto bits = static_cast<std::uint64_t>(value);
  out.put_u32(static_cast<std::uint32_t>(bits));
  out.put_u32(static_cast<std::uint32_t>(bits >> 32));
}
inline std::int64_t GetInt64(platform::rpc::wire_reader& in) {
  const std::uint64_t low = in.get_u32();
  const std::uint64_t high = in.get_u32();
  return static_cast<std::int64_t>(low | (high << 32));
}

namespace client {

using context = platform::rpc::client_context;

// A new context handle of the service (null when the service gave none).
context OpenContext(handle_t binding);
// Tells the service to close the handle; true when it did (answered a null handle). The caller's handle is
// left to the caller to destroy.
bool CloseContext(context handle);

std::int32_t GetInt32(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int32_t* value, std::int32_t* status);
std::int32_t GetInt64(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int64_t* value, std::int32_t* status);
// `buffer` holds `count` characters and the NUL. A reply text longer than `count` raises RPC_X_BAD_STUB_DATA
// and leaves the buffer as it was.
std::int32_t GetStringToBuffer(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                               const wchar_t* key, wchar_t* buffer, std::int32_t count, std::int32_t* status);
// `*text` receives the runtime's text, or null when none came back.
std::int32_t GetStringWithDefault(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, wchar_t** text, const wchar_t* default_text,
                                  std::int32_t* status);
std::int32_t SetInt32(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int32_t value, std::int32_t* status);
std::int32_t SetInt64(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int64_t value, std::int32_t* status);
std::int32_t SetString(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                       const wchar_t* key, const wchar_t* value, std::int32_t* status);
std::int32_t DeleteValue(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                         const wchar_t* key, std::int32_t* status);

}  // namespace client
}  // namespace plx::projects::settings_av::rpc
