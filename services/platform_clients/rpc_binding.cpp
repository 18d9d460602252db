#include "services/platform_clients/rpc_binding.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "services/platform_clients/pxp_exceptions.h"
#include "system/processes/security/rpc_server_account.h"

void* MIDL_user_allocate(std::size_t bytes) { return std::malloc(bytes); }
void MIDL_user_free(void* pointer) { std::free(pointer); }

namespace pxp::rpc {

RPC_BINDING_HANDLE createRpcBinding(const char* protocol_sequence) {
  RPC_CSTR text = nullptr;
  RPC_STATUS status = RpcStringBindingComposeA(nullptr, reinterpret_cast<RPC_CSTR>(const_cast<char*>(protocol_sequence)),
                                               nullptr, nullptr, nullptr, &text);
  if (status != RPC_S_OK) throwWithStatus<RpcClientBindingFailed>(" RpcStringBindingCompose failed (", status);
  RPC_BINDING_HANDLE binding = nullptr;
  status = RpcBindingFromStringBindingA(text, &binding);
  RpcStringFreeA(&text);
  if (status != RPC_S_OK) throwWithStatus<RpcClientBindingFailed>(" RpcBindingFromStringBinding failed (", status);
  // Only a server running as LocalSystem, the services' account, receives the calls.
  status = plx::systools::RequireLocalSystemServer(binding);
  if (status != RPC_S_OK) {
    RpcBindingFree(&binding);
    throwWithStatus<RpcClientBindingFailed>(" RpcBindingSetAuthInfoEx failed (", status);
  }
  return binding;
}

binding_owner makeBindingOwner(const char* protocol_sequence) {
  return std::make_shared<binding_owner::element_type>(createRpcBinding(protocol_sequence));
}

namespace client {

void delete_rpc_buffer(char* buffer) {
  if (buffer) MIDL_user_free(buffer);
}

long closeContext(const RPC_CLIENT_INTERFACE& spec, unsigned procedure, plx::platform::rpc::client_context* context) {
  plx::platform::rpc::wire_writer in;
  in.put_context(plx::platform::rpc::context_of(*context));
  std::vector<std::uint8_t> reply;
  plx::platform::rpc::call_in_context(*context, &spec, procedure, in, reply);
  plx::platform::rpc::wire_reader out(reply.data(), reply.size());
  const long result = out.get_i32();
  const plx::platform::rpc::context_wire handle = out.get_context();
  out.finish();
  plx::platform::rpc::update_context(context, handle);
  return result;
}

std::string takeOutBuffer(unsigned char* buffer, unsigned long count) {
  const std::shared_ptr<char> owner(reinterpret_cast<char*>(buffer), &delete_rpc_buffer);
  return owner ? std::string(owner.get(), count) : std::string();
}

}  // namespace client
}  // namespace pxp::rpc
