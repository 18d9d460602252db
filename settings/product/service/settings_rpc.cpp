#include "settings/product/service/settings_rpc.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>

#include "platform/windows.h"
#include "settings/product/service/settings_rpc_replies.h"

namespace plx::projects::settings_av::rpc {

namespace {

using platform::rpc::wire_reader;
using platform::rpc::wire_writer;
using context = platform::rpc::client_context;

const RPC_CLIENT_INTERFACE k_interface = {sizeof(RPC_CLIENT_INTERFACE),
                                          {k_settings_rpc_uuid, {k_settings_rpc_major, k_settings_rpc_minor}},
                                          {k_ndr_syntax_uuid, {2, 0}},
                                          nullptr,
                                          0,
                                          nullptr,
                                          0,
                                          nullptr,
                                          0};

// Starts the call, waits at most the call time-out for its reply, cancels it when none came, and completes
// it: the procedure's result, or a raise of the call's failure.
std::int32_t Bounded(const std::function<void(PRPC_ASYNC_STATE)>& start) {
  RPC_ASYNC_STATE state;
  RpcAsyncInitializeHandle(&state, sizeof(state));
  start(&state);
  if (platform::rpc::wait_for_reply(&state, nullptr, k_call_timeout_ms) != WAIT_OBJECT_0) {
    RpcAsyncCancelCall(&state, TRUE);
  }
  DWORD result = 0;
  const RPC_STATUS status = RpcAsyncCompleteCall(&state, &result);
  if (status != RPC_S_OK) RpcRaiseException(status);
  return static_cast<std::int32_t>(result);
}

std::int32_t InContext(context handle, unsigned procedure, const wire_writer& arguments,
                       std::function<void(wire_reader&)> outputs) {
  return Bounded([&](PRPC_ASYNC_STATE state) {
    platform::rpc::call_async_in_context(state, handle, &k_interface, procedure, arguments, std::move(outputs));
  });
}

void PutText(wire_writer& out, const wchar_t* text) {
  if (!text) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  out.put_wstring(text);
}

// The five parameters every procedure from 18 on starts with.
wire_writer Common(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                   const wchar_t* key) {
  if (!handle) RpcRaiseException(RPC_X_SS_IN_NULL_CONTEXT);
  wire_writer out;
  out.put_context(platform::rpc::context_of(handle));
  out.put_i32(store);
  PutText(out, location);
  PutText(out, section);
  PutText(out, key);
  return out;
}

// The outputs of the procedures that answer only a status.
std::function<void(wire_reader&)> StatusOnly(std::int32_t* status) {
  return [status](wire_reader& in) { replies::ReadStatus(in, status); };
}

}  // namespace

const RPC_CLIENT_INTERFACE* SettingsRpcClientInterface() { return &k_interface; }

namespace client {

context OpenContext(handle_t binding) {
  platform::rpc::context_wire handle;
  Bounded([&](PRPC_ASYNC_STATE state) {
    platform::rpc::call_async(state, binding, &k_interface, k_open_context, wire_writer{}, [&](wire_reader& in) { replies::ReadContext(in, handle); });
  });
  return platform::rpc::take_context(binding, handle);
}

bool CloseContext(context handle) {
  if (!handle) RpcRaiseException(RPC_X_SS_IN_NULL_CONTEXT);
  wire_writer arguments;
  arguments.put_context(platform::rpc::context_of(handle));
  bool closed = false;
  InContext(handle, k_close_context, arguments, [&](wire_reader& in) {
    platform::rpc::context_wire read;
    replies::ReadContext(in, read);
    closed = read.null();
  });
  return closed;
}

std::int32_t GetInt32(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int32_t* value, std::int32_t* status) {
  if (!value || !status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  arguments.put_i32(*value);
  return InContext(handle, k_get_int32, arguments, [&](wire_reader& in) { replies::ReadInt32(in, value, status); });
}

std::int32_t GetInt64(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int64_t* value, std::int32_t* status) {
  if (!value || !status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  PutInt64(arguments, *value);
  return InContext(handle, k_get_int64, arguments, [&](wire_reader& in) { replies::ReadInt64(in, value, status); });
}

std::int32_t GetStringToBuffer(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                               const wchar_t* key, wchar_t* buffer, std::int32_t count, std::int32_t* status) {
  if (!buffer || !status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  if (count < 0) RpcRaiseException(RPC_S_INVALID_ARG);
  wire_writer arguments = Common(handle, store, location, section, key);
  // The buffer's text goes as it is, never read past its count.
  const std::wstring current(buffer, wcsnlen(buffer, static_cast<std::size_t>(count)));
  arguments.put_wstring(current.c_str());
  arguments.put_u32(static_cast<std::uint32_t>(count));
  return InContext(handle, k_get_string_to_buffer, arguments,
                   [&](wire_reader& in) { replies::ReadTextIntoBuffer(in, buffer, count, status); });
}

std::int32_t GetStringWithDefault(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                                  const wchar_t* key, wchar_t** text, const wchar_t* default_text,
                                  std::int32_t* status) {
  if (!text || !status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  PutText(arguments, default_text);
  return InContext(handle, k_get_string_with_default, arguments,
                   [&](wire_reader& in) { replies::ReadText(in, text, status); });
}

std::int32_t SetInt32(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int32_t value, std::int32_t* status) {
  if (!status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  arguments.put_i32(value);
  return InContext(handle, k_set_int32, arguments, StatusOnly(status));
}

std::int32_t SetInt64(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                      const wchar_t* key, std::int64_t value, std::int32_t* status) {
  if (!status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  PutInt64(arguments, value);
  return InContext(handle, k_set_int64, arguments, StatusOnly(status));
}

std::int32_t SetString(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                       const wchar_t* key, const wchar_t* value, std::int32_t* status) {
  if (!status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  wire_writer arguments = Common(handle, store, location, section, key);
  PutText(arguments, value);
  return InContext(handle, k_set_string, arguments, StatusOnly(status));
}

std::int32_t DeleteValue(context handle, std::int32_t store, const wchar_t* location, const wchar_t* section,
                         const wchar_t* key, std::int32_t* status) {
  if (!status) RpcRaiseException(RPC_X_NULL_REF_POINTER);
  return InContext(handle, k_delete_value, Common(handle, store, location, section, key), StatusOnly(status));
}

}  // namespace client
}  // namespace plx::projects::settings_av::rpc
