// Test double of the event-routing RPC transport: a module that records what its callers ask of it, with
// endpoints a test adds and failures a test scripts. Linking this library defines CreateRpcModule, so that
// RpcModuleInterface hands out the double (as a lifetime singleton of the transport's longevity).
//
// Threading: every operation may be called from any thread; the records are guarded by one lock.
#pragma once

#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/mi/implementations.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc::fake {

struct broadcast_call {
  endpoint_descr receiver;
  std::uint32_t session = 0;
  std::string event_name;
  std::string data_type;  // the holder's registered type name
  std::string data;       // its serialised form
  routing_parameters parameters;
};

class FakeRpcEndpoint : public mi::Exportable<IRpcEndpoint> {
 public:
  unsigned InterfaceVersion() const override { return IRpcEndpoint::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::rpc::fake::FakeRpcEndpoint"; }

  // Records the direct sends; the other slots do nothing (requests answer not handled). Tests may script
  // the directed sends in a subclass.
  void BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& event_name,
                      const std::shared_ptr<serialization::IDataHolder>& data,
                      const routing_parameters& parameters) override;
  void Stop(threading::duration) override {}
  endpoint_descr GetEndpointDescr() const override { return {}; }
  std::int32_t GetTrustLevel() const override { return 0; }
  std::int32_t GetAuxiliaryValue() const override { return 0; }
  void AddAcceptedEventMask(const std::string&) override {}
  void AddAcceptedRequestOrDriftonMask(const std::string&) override {}
  void ClearAllowedResendingMasks() override {}
  void AddAllowedEventResendingMask(const std::string&) override {}
  void AddAllowedRequestOrDriftonResendingMask(const std::string&) override {}
  void ResendTo(const std::string&, const endpoint_descr&, target_sessions) override {}
  void ResendEventsTo(const std::string&, const endpoint_descr&, target_sessions) override {}
  void ResendRequestsTo(const std::string&, const endpoint_descr&, target_sessions) override {}
  void ResendDriftonsTo(const std::string&, const endpoint_descr&, target_sessions) override {}
  void ResendRequestsOrDriftonsTo(const std::string&, const endpoint_descr&, target_sessions) override {}
  std::int32_t AskToResendToMe(const std::string&, const endpoint_descr&) override { return 0; }
  void AskToResendEventsToMe(const std::string&, const endpoint_descr&) override {}
  void AskToResendRequestsOrDriftonsToMe(const std::string&, const endpoint_descr&) override {}
  void BroadcastEndPointInitializedEvent() override {}
  void BroadcastEvent(const std::string&, const const_data&, const routing_parameters&) override {}
  bool SendRequest(const std::string&, const const_data&, mutable_data&, mutable_data&,
                   const routing_parameters&) override {
    return false;
  }
  bool SendRequest(const endpoint_descr&, std::uint32_t, const std::string&, const const_data&, mutable_data&,
                   mutable_data&, const routing_parameters&) override {
    return false;
  }
  void SendDrifton(const std::string&, const const_data&, mutable_data&, mutable_data&,
                   const routing_parameters&) override {}
  void SendDrifton(const endpoint_descr&, std::uint32_t, const std::string&, const const_data&, mutable_data&,
                   mutable_data&, const routing_parameters&) override {}
  bool IsConnectedTo(const std::wstring&) override { return false; }
  threading::duration GetDefaultCallTimeout() override { return threading::infinite; }
  void SetDefaultCallTimeout(threading::duration) override {}

  std::vector<broadcast_call> broadcasts() const;

 private:
  mutable std::mutex lock_;
  std::vector<broadcast_call> broadcasts_;
};

struct probe_call {
  endpoint_descr description;
  std::uint32_t session = 0;
};

struct initialize_call {
  endpoint_descr primary;
  RpcEndpointFlags flags = RpcEndpointFlags::none;
  std::int32_t trust_level = 0;
  trust_predicate trust;
  session_filter filter;
};

class FakeRpcModule final : public mi::Module<IModule> {
 public:
  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::rpc::fake::FakeRpcModule"; }

  void Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::int32_t trust_level,
                  trust_predicate trust, session_filter filter) override;
  void Close(threading::duration timeout) override;
  std::shared_ptr<IRpcEndpoint> GetEndpoint(const endpoint_descr& description) override;
  // The other operations have no effect: no primary endpoint, none created, none published.
  std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() override { return nullptr; }
  std::shared_ptr<IRpcEndpoint> CreateEndpoint(const endpoint_descr&, RpcEndpointFlags, std::int32_t, std::int32_t,
                                               trust_predicate, session_filter) override {
    return nullptr;
  }
  void BroadcastAdHocEvent(const std::string&, const std::shared_ptr<serialization::IDataHolder>&,
                           const routing_parameters&) override {}
  // The session a test set (0 unless set).
  std::uint32_t GetSessionId() override;
  // Records the probe; answers for the names a test lets answer, in any session.
  bool IsEndpointRunning(const endpoint_descr& description, std::uint32_t session) override;
  std::vector<full_endpoint_descr> EnumerateAdHocEndpoints() override { return {}; }

  // What the next Initialize or Close throws instead of doing its work (empty: they succeed).
  void fail_initialize(std::exception_ptr failure);
  void fail_close(std::exception_ptr failure);
  void set_session(std::uint32_t session);
  // The endpoint names whose probes answer from now on (none at first).
  void answer_probes(std::vector<std::wstring> names);
  // Registers an endpoint under the description's name and object UUID.
  void add_endpoint(const endpoint_descr& description, std::shared_ptr<IRpcEndpoint> endpoint);

  // Forgets the records, the scripted failures, the endpoints and the initialisation, for the next test of a
  // program that runs several.
  void reset();

  std::vector<initialize_call> initializations() const;
  std::vector<threading::duration> closes() const;
  int endpoint_lookups() const;
  std::vector<probe_call> probes() const;

 private:
  struct registered_endpoint {
    endpoint_descr description;
    std::shared_ptr<IRpcEndpoint> endpoint;
  };

  mutable std::mutex lock_;
  bool initialized_ = false;
  std::exception_ptr initialize_failure_;
  std::exception_ptr close_failure_;
  std::vector<initialize_call> initializations_;
  std::vector<threading::duration> closes_;
  std::vector<registered_endpoint> endpoints_;
  int endpoint_lookups_ = 0;
  std::uint32_t session_ = 0;
  std::vector<std::wstring> answering_;
  std::vector<probe_call> probes_;
};

// The process's double, created on first use.
std::shared_ptr<FakeRpcModule> fake_rpc_module();

}  // namespace plx::event_routing::rpc::fake
