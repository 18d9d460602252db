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

class FakeRpcEndpoint final : public mi::Exportable<IRpcEndpoint> {
 public:
  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::rpc::fake::FakeRpcEndpoint"; }

  void BroadcastEvent(const endpoint_descr& receiver, std::uint32_t session, const std::string& event_name,
                      const std::shared_ptr<serialization::IDataHolder>& data,
                      const routing_parameters& parameters) override;

  std::vector<broadcast_call> broadcasts() const;

 private:
  mutable std::mutex lock_;
  std::vector<broadcast_call> broadcasts_;
};

struct initialize_call {
  endpoint_descr primary;
  RpcEndpointFlags flags = RpcEndpointFlags::none;
  std::uint32_t option = 0;
  trust_predicate trust;
  notification_handler notifications;
};

class FakeRpcModule final : public mi::Module<IModule> {
 public:
  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::rpc::fake::FakeRpcModule"; }

  void Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::uint32_t option, trust_predicate trust,
                  notification_handler notifications) override;
  void Close(threading::duration timeout) override;
  std::shared_ptr<IRpcEndpoint> GetEndpoint(const endpoint_descr& description) override;

  // What the next Initialize or Close throws instead of doing its work (empty: they succeed).
  void fail_initialize(std::exception_ptr failure);
  void fail_close(std::exception_ptr failure);
  // Registers an endpoint under the description's name and object UUID.
  void add_endpoint(const endpoint_descr& description, std::shared_ptr<IRpcEndpoint> endpoint);

  // Forgets the records, the scripted failures, the endpoints and the initialisation, for the next test of a
  // program that runs several.
  void reset();

  std::vector<initialize_call> initializations() const;
  std::vector<threading::duration> closes() const;
  int endpoint_lookups() const;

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
};

// The process's double, created on first use.
std::shared_ptr<FakeRpcModule> fake_rpc_module();

}  // namespace plx::event_routing::rpc::fake
