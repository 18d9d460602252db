// The module interface of the transport as the process's programs reach it: every operation forwards to
// the transport module of this process. Linking this library defines CreateRpcModule.
#include <memory>

#include "framework/mi/implementations.h"
#include "framework/mi/module_wrapper.h"
#include "routing/cross_product/full_paths.h"
#include "routing/cross_product/named_targets.h"
#include "routing/rpc/generic_event_sender.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/rpc_module.h"

namespace plx::event_routing::rpc {

namespace detail {

// Keeps no state of its own: endpoints, settings and the session belong to the object behind
// impl::GetModule().
class ModuleEnvelope final : public mi::Module<IModule> {
 public:
  // The bus's requests to named targets and its generic events go through this module's primary endpoint
  // while the module lives.
  ModuleEnvelope() {
    binding::SetNamedTargetSender(&SendToNamedTarget);
    binding::SetGenericEventSender(&SendGenericEvent);
  }
  ~ModuleEnvelope() override {
    // The senders are withdrawn before the close. SendGenericEvent acquires the module anew at
    // each call, so one left installed would ask for an instance that is going away.
    binding::SetGenericEventSender(nullptr);
    binding::SetNamedTargetSender(nullptr);
    // Runs even if the program has called Close itself, so the module's Close must bear being
    // called again.
    impl::GetModule().Close(0);
  }

  unsigned InterfaceVersion() const override { return IModule::interface_version; }
  const char* ImplementationTypeName() const noexcept override {
    return "plx::event_routing::rpc::detail::ModuleEnvelope";
  }

  void Initialize(const endpoint_descr& primary, RpcEndpointFlags flags, std::int32_t trust_level,
                  trust_predicate trust, session_filter filter) override {
    // The implementation takes the flags as raw bits: CustomDataAsJson arrives as 1.
    impl::GetModule().Initialize(primary, static_cast<std::uint32_t>(flags), trust_level, std::move(trust),
                                 std::move(filter));
  }
  void Close(threading::duration timeout) override { impl::GetModule().Close(timeout); }
  std::shared_ptr<IRpcEndpoint> GetPrimaryEndpoint() override { return impl::GetModule().GetPrimaryEndpoint(); }
  std::shared_ptr<IRpcEndpoint> CreateEndpoint(const endpoint_descr& description, RpcEndpointFlags flags,
                                               std::int32_t trust_level, std::int32_t auxiliary,
                                               trust_predicate trust, session_filter filter) override {
    // Held as the implementation's own type, because IRpcEndpoint can only read the auxiliary
    // value; the conversion to the interface happens on return.
    auto endpoint = impl::GetModule().CreateEndpoint(description, static_cast<std::uint32_t>(flags), trust_level,
                                                     std::move(trust), std::move(filter));
    endpoint->SetAuxiliaryValue(auxiliary);
    return endpoint;
  }
  std::shared_ptr<IRpcEndpoint> GetEndpoint(const endpoint_descr& description) override {
    return impl::GetModule().GetEndpoint(description);
  }
  void BroadcastAdHocEvent(const std::string& path, const std::shared_ptr<serialization::IDataHolder>& data,
                           const routing_parameters& parameters) override {
    impl::GetModule().BroadcastAdHocEvent(path, data, parameters);
  }
  std::uint32_t GetSessionId() override { return impl::GetModule().GetSessionId(); }
  bool IsEndpointRunning(const endpoint_descr& description, std::uint32_t session) override {
    return impl::GetModule().IsEndpointRunning(description, session);
  }
  std::vector<full_endpoint_descr> EnumerateAdHocEndpoints() override {
    return impl::GetModule().EnumerateAdHocEndpoints();
  }
};

// ModuleWrapper takes its configuration as a type, hence a constant in a structure. The module's
// header quotes the same number, so change both together.
struct envelope_config {
  static constexpr unsigned longevity = 201011;
};

}  // namespace detail

// The function RpcModuleInterface is bound to. It hands out the process's one envelope, whose
// constructor installs the bus's senders, so these are in place from the first acquisition on.
std::shared_ptr<IModule> CreateRpcModule() {
  return mi::ModuleWrapper<detail::ModuleEnvelope, IModule, detail::envelope_config>::Acquire();
}

}  // namespace plx::event_routing::rpc
