// The layer that the service-platform RPC clients share: binding handles for interfaces reached over local
// RPC, the guard that turns every failure of a stub into one status number, owners of binding handles,
// events and the out buffers that stubs return, and the stubs' memory routines.
//
// Thread safety: a binding is shared by every thread of its client (each call holds its own reference);
// the guard runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/rpc/rpc.h"
#include "platform/windows.h"

void* MIDL_user_allocate(std::size_t bytes);
void MIDL_user_free(void* pointer);

namespace pxp {

// What the asynchronous operations hand back: releasing the last reference ends the operation.
class IDisposable {
 public:
  virtual ~IDisposable() = default;
};

}  // namespace pxp

namespace Handle::Win32 {

struct rpc_binding_handle_traits {
  using value_type = RPC_BINDING_HANDLE;
  static void close(value_type value) { RpcBindingFree(&value); }
};

struct generic_handle_traits {
  using value_type = HANDLE;
  static void close(value_type value) { CloseHandle(value); }
};

// Owns one handle; a handle that is not null is closed with the traits' routine when the owner goes.
template <class Traits>
class handle {
 public:
  using value_type = typename Traits::value_type;
  explicit handle(value_type value = nullptr) : value_(value) {}
  handle(const handle&) = delete;
  handle& operator=(const handle&) = delete;
  ~handle() {
    if (value_) Traits::close(value_);
  }
  value_type get() const { return value_; }

 private:
  value_type value_;
};

}  // namespace Handle::Win32

namespace pxp::rpc {

using binding_owner = std::shared_ptr<Handle::Win32::handle<Handle::Win32::rpc_binding_handle_traits>>;
using event_owner = std::shared_ptr<Handle::Win32::handle<Handle::Win32::generic_handle_traits>>;

// A partial binding over `protocol_sequence` with the process's own identity for identification that reaches
// only a server running as LocalSystem (a call to a server of another account fails with 1825 before
// anything is sent); throws RpcClientBindingFailed with the status of the step that failed.
RPC_BINDING_HANDLE createRpcBinding(const char* protocol_sequence);
// createRpcBinding in its shared owner.
binding_owner makeBindingOwner(const char* protocol_sequence);

// Runs `stub` inside a structured-exception guard: the stub's status, or the code of any exception raised
// while it ran. A stub without a result gives 0 when it returned.
template <class Stub>
std::int32_t callRpcGuarded(Stub&& stub) {
  if constexpr (std::is_void_v<std::invoke_result_t<Stub&>>) {
    return static_cast<std::int32_t>(plx::platform::rpc_try_except([&] { stub(); }));
  } else {
    std::int32_t status = 0;
    const unsigned long code = plx::platform::rpc_try_except([&] { status = static_cast<std::int32_t>(stub()); });
    return code ? static_cast<std::int32_t>(code) : status;
  }
}

namespace client {

// The deleter of out buffers: frees a buffer that is not null with the stubs' allocator's counterpart.
void delete_rpc_buffer(char* buffer);

// A procedure that takes a context in and out and answers its 32-bit result and the context (null: closed);
// the caller has checked that `context` holds one.
long closeContext(const RPC_CLIENT_INTERFACE& spec, unsigned procedure, plx::platform::rpc::client_context* context);

// Takes ownership of an out buffer at once and copies exactly `count` bytes of it (NULs kept, none required).
std::string takeOutBuffer(unsigned char* buffer, unsigned long count);

}  // namespace client
}  // namespace pxp::rpc
