// A small interface of the RPC tests, served by the test or by platform/rpc/tests/peers/rpc_peer.cpp: echo,
// block until a named event is set, open and close a context handle, and report the caller. The same
// procedures are offered under a second interface UUID, so that strict handles can be tried across
// interfaces. Every reply starts with a 32-bit result, so that each procedure can be called
// asynchronously as well.
//
// Thread safety: the stubs may be called from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/rpc/rpc.h"

namespace rpc_test {

inline constexpr GUID k_test_uuid = {0x3f1c0a51, 0x8d2e, 0x4b7a, {0x9e, 0x01, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0xaf}};
inline constexpr GUID k_other_uuid = {0x3f1c0a52, 0x8d2e, 0x4b7a, {0x9e, 0x01, 0x5a, 0x6b, 0x7c, 0x8d, 0x9e, 0xaf}};

struct manager {
  std::uint32_t (*echo)(handle_t binding, const wchar_t* text, const unsigned char* bytes, std::uint32_t count) =
      nullptr;
  void (*block)(handle_t binding, const wchar_t* event_name) = nullptr;
  void* (*open_context)(handle_t binding) = nullptr;
  void (*close_context)(void** value) = nullptr;
  void (*identity)(handle_t binding) = nullptr;
};

// Rundowns that ran in this process.
inline std::atomic<int> rundowns{0};
inline void count_rundown(void*) { ++rundowns; }

struct freed {
  void operator()(void* p) const { std::free(p); }
};

namespace server {

inline manager& of(PRPC_MESSAGE m) { return *static_cast<manager*>(m->ManagerEpv); }

inline void echo(PRPC_MESSAGE m) {
  plx::platform::rpc::wire_reader in = plx::platform::rpc::arguments(m);
  std::unique_ptr<wchar_t, freed> text(in.get_wstring());
  std::uint32_t count = 0;
  std::unique_ptr<unsigned char, freed> bytes(in.get_bytes(count));
  in.finish();
  plx::platform::rpc::wire_writer out;
  out.put_u32(of(m).echo(m->Handle, text.get(), bytes.get(), count));
  out.put_wstring(text.get());
  out.put_bytes(bytes.get(), count);
  plx::platform::rpc::reply(m, std::move(out));
}

inline void block(PRPC_MESSAGE m) {
  plx::platform::rpc::wire_reader in = plx::platform::rpc::arguments(m);
  std::unique_ptr<wchar_t, freed> name(in.get_wstring());
  in.finish();
  of(m).block(m->Handle, name.get());
  plx::platform::rpc::wire_writer out;
  out.put_u32(0);
  plx::platform::rpc::reply(m, std::move(out));
}

inline void open_context(PRPC_MESSAGE m) {
  plx::platform::rpc::arguments(m).finish();
  plx::platform::rpc::wire_writer out;
  out.put_u32(0);
  out.put_context(plx::platform::rpc::new_context(m, of(m).open_context(m->Handle), &count_rundown));
  plx::platform::rpc::reply(m, std::move(out));
}

inline void close_context(PRPC_MESSAGE m) {
  plx::platform::rpc::wire_reader in = plx::platform::rpc::arguments(m);
  plx::platform::rpc::context_wire handle = in.get_context();
  in.finish();
  void* value = plx::platform::rpc::context_value(m, handle);
  of(m).close_context(&value);
  if (!value) {
    plx::platform::rpc::close_context(m, handle);
    handle = {};
  }
  plx::platform::rpc::wire_writer out;
  out.put_u32(0);
  out.put_context(handle);
  plx::platform::rpc::reply(m, std::move(out));
}

inline void identity(PRPC_MESSAGE m) {
  plx::platform::rpc::arguments(m).finish();
  of(m).identity(m->Handle);
  plx::platform::rpc::wire_writer out;
  out.put_u32(0);
  plx::platform::rpc::reply(m, std::move(out));
}

inline constexpr RPC_DISPATCH_FUNCTION k_functions[] = {&echo, &block, &open_context, &close_context, &identity};
inline constexpr RPC_DISPATCH_TABLE k_table = {5, k_functions, 0};

inline RPC_SERVER_INTERFACE make(const GUID& uuid) {
  return RPC_SERVER_INTERFACE{sizeof(RPC_SERVER_INTERFACE), {uuid, {1, 0}}, {}, &k_table, 0, nullptr, nullptr,
                              nullptr, 0};
}
inline RPC_SERVER_INTERFACE test_interface = make(k_test_uuid);
inline RPC_SERVER_INTERFACE other_interface = make(k_other_uuid);

}  // namespace server

namespace client {

inline RPC_CLIENT_INTERFACE make(const GUID& uuid) {
  return RPC_CLIENT_INTERFACE{sizeof(RPC_CLIENT_INTERFACE), {uuid, {1, 0}}, {}, nullptr, 0, nullptr, 0, nullptr, 0};
}
inline const RPC_CLIENT_INTERFACE test_interface = make(k_test_uuid);
inline const RPC_CLIENT_INTERFACE other_interface = make(k_other_uuid);

struct echo_result {
  std::uint32_t value = 0;
  std::wstring text;
  std::vector<unsigned char> bytes;
};

inline plx::platform::rpc::wire_writer echo_arguments(const std::wstring& text, const std::vector<unsigned char>& bytes) {
  plx::platform::rpc::wire_writer in;
  in.put_wstring(text.c_str());
  in.put_bytes(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  return in;
}

inline void read_echo(plx::platform::rpc::wire_reader& out, echo_result& result) {
  std::unique_ptr<wchar_t, freed> text(out.get_wstring());
  std::uint32_t count = 0;
  std::unique_ptr<unsigned char, freed> bytes(out.get_bytes(count));
  result.text = text ? text.get() : L"";
  result.bytes.assign(bytes.get(), bytes.get() + count);
}

inline echo_result echo(handle_t binding, const std::wstring& text, const std::vector<unsigned char>& bytes) {
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &test_interface, 0, echo_arguments(text, bytes), reply);
  plx::platform::rpc::wire_reader out(reply.data(), reply.size());
  echo_result result;
  result.value = out.get_u32();
  read_echo(out, result);
  out.finish();
  return result;
}

// The outputs land in `result` when the call is completed.
inline void echo_async(PRPC_ASYNC_STATE state, handle_t binding, const std::wstring& text,
                       const std::vector<unsigned char>& bytes, echo_result* result) {
  plx::platform::rpc::call_async(state, binding, &test_interface, 0, echo_arguments(text, bytes),
                                 [result](plx::platform::rpc::wire_reader& out) { read_echo(out, *result); });
}

inline void block(handle_t binding, const std::wstring& event_name) {
  plx::platform::rpc::wire_writer in;
  in.put_wstring(event_name.c_str());
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &test_interface, 1, in, reply);
}

inline void block_async(PRPC_ASYNC_STATE state, handle_t binding, const std::wstring& event_name) {
  plx::platform::rpc::wire_writer in;
  in.put_wstring(event_name.c_str());
  plx::platform::rpc::call_async(state, binding, &test_interface, 1, in, nullptr);
}

inline plx::platform::rpc::client_context open_context(handle_t binding) {
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &test_interface, 2, {}, reply);
  plx::platform::rpc::wire_reader out(reply.data(), reply.size());
  out.get_u32();
  const plx::platform::rpc::context_wire handle = out.get_context();
  out.finish();
  return plx::platform::rpc::take_context(binding, handle);
}

inline void close_context(plx::platform::rpc::client_context* context,
                          const RPC_CLIENT_INTERFACE& interface_spec = test_interface) {
  plx::platform::rpc::wire_writer in;
  in.put_context(plx::platform::rpc::context_of(*context));
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call_in_context(*context, &interface_spec, 3, in, reply);
  plx::platform::rpc::wire_reader out(reply.data(), reply.size());
  out.get_u32();
  const plx::platform::rpc::context_wire handle = out.get_context();
  out.finish();
  plx::platform::rpc::update_context(context, handle);
}

inline void identity(handle_t binding) {
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call(binding, &test_interface, 4, {}, reply);
}

// A binding to the endpoint (with the object UUID when not nil); null when it cannot be made.
inline handle_t bind(const std::wstring& endpoint) {
  RPC_WSTR text = nullptr;
  if (RpcStringBindingComposeW(nullptr, const_cast<wchar_t*>(L"ncalrpc"), nullptr,
                               const_cast<wchar_t*>(endpoint.c_str()), nullptr, &text) != RPC_S_OK) {
    return nullptr;
  }
  handle_t binding = nullptr;
  RpcBindingFromStringBindingW(text, &binding);
  RpcStringFreeW(&text);
  return binding;
}

}  // namespace client
}  // namespace rpc_test
