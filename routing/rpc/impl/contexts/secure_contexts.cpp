#include "routing/rpc/impl/contexts/secure_contexts.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "framework/strings/conversions.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/impl/contexts/connection_events.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"

namespace plx::event_routing::rpc::impl {

namespace {

std::atomic<std::uint64_t> g_serial{0};

}  // namespace

bool ConnectionContextData::Registered() const noexcept {
  return registration_flag ? *registration_flag : ModuleRunning();
}

ServerSecureContextManager::ServerSecureContextManager(std::weak_ptr<RpcEndpoint> endpoint,
                                                       std::shared_ptr<bool> registration_flag)
    : endpoint_(std::move(endpoint)), registration_flag_(std::move(registration_flag)) {}

void* ServerSecureContextManager::AcquireContext(const full_endpoint_descr& client, std::uint32_t process_id) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  auto found = std::find_if(entries_.begin(), entries_.end(),
                            [&](const entry& e) { return e.client.string_binding == client.string_binding; });
  if (found == entries_.end()) {
    auto context = std::make_shared<ConnectionContextData>();
    context->registration_flag = registration_flag_;
    context->endpoint = endpoint_;
    context->process_id = process_id;
    context->serial = ++g_serial;
    GetModule().AddConnectionContext(context);
    entries_.push_back({context, client, 0});
    found = std::prev(entries_.end());
    BroadcastWstring(k_connected_event, client.connection_string, MakeConnectionEventParameters(process_id));
  }
  ++found->count;
  return found->context.get();
}

bool ServerSecureContextManager::ReleaseContext(const void* handle_value) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [&](const entry& e) { return e.context.get() == handle_value; });
  if (found == entries_.end()) return false;
  if (found->count-- > 1) return false;
  GetModule().RemoveConnectionContext(handle_value);
  const std::string connection = strings::ToUtf8(found->client.connection_string);
  const std::uint32_t process_id = found->context->process_id;
  entries_.erase(found);
  BroadcastString(k_disconnected_event, connection, MakeConnectionEventParameters(process_id));
  return true;
}

bool ServerSecureContextManager::HasClient(const std::wstring& string_binding) {
  return CountOf(string_binding) > 0;
}

int ServerSecureContextManager::CountOf(const std::wstring& string_binding) {
  const std::lock_guard<threading::critical_section> guard(lock_);
  for (const entry& e : entries_) {
    if (e.client.string_binding == string_binding) return e.count;
  }
  return 0;
}

void CloseSecureContext(const RPC_CLIENT_INTERFACE& interface_spec, wire::SecureContextHandle& handle) {
  if (!handle) return;
  // A server that cannot be reached any more keeps nothing of it; the handle is still freed here.
  if (!GuardedCloseSecureContext(interface_spec, &handle) && handle) platform::rpc::destroy_context(&handle);
}

SecureContextWrapper::~SecureContextWrapper() {
  CloseSecureContext(wire::EventRoutingRpcV5_client, v5_);
  CloseSecureContext(wire::DriftonRoutingRpcV3_client, v3_);
  CloseSecureContext(wire::EventRoutingRpcV1_client, v1_);
}

}  // namespace plx::event_routing::rpc::impl
