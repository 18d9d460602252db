// The start and stop of an endpoint: listening on its name, its publication for ad-hoc events, and the
// handler that forgets the contexts to an endpoint whose connection ended.
#include <string>

#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/rpc/impl/delivery/ad_hoc_delivery.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/impl/contexts/secure_contexts.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "tasks/cancel/this_task.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr int k_start_attempts = 10;
constexpr const char* k_initialized_event = "event_routing.rpc.endpoint.initialized";
constexpr DWORD k_start_wait_ms = 500;

// Asks the endpoint's holder to record the name when it is this process.
void probe(const std::wstring& endpoint_name) {
  const full_endpoint_descr existing(endpoint_descr{endpoint_name, endpoint_kind_global, {}}, 0);
  RPC_BINDING_HANDLE binding = CreateBinding(existing);
  if (!binding) return;
  GuardedProbeEndpoint(binding);
  RpcBindingFree(&binding);
}

}  // namespace

void RpcEndpoint::StartServer(const std::wstring& endpoint_name) {
  std::wstring protseq = L"ncalrpc";
  std::wstring name = endpoint_name;
  for (int attempt = 0;; ++attempt) {
    if (GetModule().IsServedName(endpoint_name)) return;
    const RPC_STATUS status = RpcServerUseProtseqEpW(protseq.data(), 10, name.data(), nullptr);
    if (status == RPC_S_OK) {
      GetModule().AddServedName(endpoint_name);
      return;
    }
    if (status != RPC_S_DUPLICATE_ENDPOINT) {
      throw exceptions::error(static_cast<int>(status), (L"Cannot register RPC server " + endpoint_name).c_str());
    }
    probe(endpoint_name);
    if (GetModule().IsServedName(endpoint_name)) return;
    if (attempt >= k_start_attempts) {
      const std::wstring text = L"Cannot register RPC server - '" + endpoint_name +
                                L"' endpoint is already registered by some other application.";
      throw exceptions::error(static_cast<int>(status), text.c_str());
    }
    tasklib::this_task::sleep_for(threading::duration(k_start_wait_ms) * 1000);
  }
}

void RpcEndpoint::Start() {
  StartServer(GetName());
  RegisterAdHocEndpointMapping(full_);
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    published_ = true;
  }
  const std::weak_ptr<RpcEndpoint> self = weak_from_this();
  disconnected_handler_ = RegisterEventHandler(
      k_disconnected_event,
      [self](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        const auto endpoint = self.lock();
        std::wstring buffer;
        const std::wstring* text = DataToWideString(data, buffer);
        if (!endpoint || !text) return;
        endpoint->DropCallContext(full_endpoint_descr(endpoint_descr::FromConnectionString(*text), 0).object_binding);
      },
      "rpc endpoint: " + strings::ToUtf8(GetName()));
  // A peer that starts again is asked again for what it was asked before.
  initialized_handler_ = GetEventRoutingFor(k_ad_hoc_routing)->RegisterEventHandler(
      nullptr, k_initialized_event, nullptr,
      [self](const std::string&, const const_data_ptr& data, const routing_parameters&) {
        const auto endpoint = self.lock();
        std::wstring buffer;
        const std::wstring* text = DataToWideString(data, buffer);
        if (endpoint && text) endpoint->RepeatAskForResending(*text);
      },
      "rpc endpoint: " + strings::ToUtf8(GetName()));
}

void RpcEndpoint::Stop(threading::duration timeout) {
  bool published = false;
  std::shared_ptr<tasklib::keep_registered> handler;
  std::shared_ptr<tasklib::keep_registered> initialized;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    published = published_;
    published_ = false;
    handler = std::move(disconnected_handler_);
    initialized = std::move(initialized_handler_);
  }
  if (published) UnregisterAdHocEndpointMapping(full_);
  handler.reset();
  initialized.reset();
  std::map<notification_type, std::map<std::string, ResenderEntry>> resenders;
  {
    const std::unique_lock<threading::recursive_shared_mutex> guard(resender_lock_);
    resenders.swap(resenders_);
  }
  // Work in flight gets the time-out to end; the rest is cancelled and the container takes nothing new.
  tasks_->get_low_level()->wait(timeout, false);
  if (stopping_) {
    SetEvent(stopping_);
    platform::rpc::wake_reply_waits(stopping_);  // the sends waiting for replies see it
  }
  tasks_->cancel_and_wait(threading::infinite);
  // The local forwarding handlers end before the registry goes.
  for (auto& [kind, masks] : resenders) {
    for (auto& [mask, entry] : masks) entry.handler.reset();
  }
}

}  // namespace plx::event_routing::rpc::impl
