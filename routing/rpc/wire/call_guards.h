// The guards through which the transport's client code calls the procedures that are not message sends:
// each runs the stub inside an RpcTryExcept block; on an exception it sets the thread's last error to the
// exception code and returns its failure value (null, false, 0x80004005 or nothing). The guards do not log.
// `CallEventRoutingSafe` runs a message procedure the same way but logs the failure and throws
// `rpc_call_failed`. The handshake's own calls, the close of a context and the probe, which a module close
// must be able to end, are waited asynchronous calls (routing/rpc/impl/calls/handshake_calls.h).
//
// Threading: any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/exceptions/exceptions.h"
#include "routing/rpc/wire/interfaces.h"

namespace plx::event_routing::rpc {

class rpc_call_failed : public exceptions::error {
 public:
  // "Rpc call failed in <function> function.", with the RPC exception code as error code.
  rpc_call_failed(const std::string& function, int code);
};

// The failure routine of the message guards: logs "<name>: RPC call failed with code <code>" at info, sets
// the thread's last error to the code and throws rpc_call_failed(name, code).
[[noreturn]] void RaiseRpcCallFailed(const char* name, unsigned long code);

// Runs `call`; a raised RPC exception is logged at info ("<name>: RPC call failed with code <code>"), becomes
// the thread's last error and is thrown as rpc_call_failed(name, code). Returns the call's result.
std::int32_t CallRoutingSafe(const char* name, const std::function<std::int32_t()>& call);
inline std::int32_t CallEventRoutingSafe(const std::function<std::int32_t()>& call) {
  return CallRoutingSafe("plx::event_routing::rpc::CallEventRoutingSafe", call);
}

namespace wire {

// Sends endpoint kind 0.
std::int32_t GuardedAskForResending(SecureContextHandle context, const std::string& mask,
                                    const std::wstring& connection_string, std::int32_t session);

}  // namespace wire
}  // namespace plx::event_routing::rpc
