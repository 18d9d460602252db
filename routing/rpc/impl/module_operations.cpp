// The transport module's own operations: the primary and further endpoints, the close, the ad-hoc
// broadcast and the enumeration of published endpoints, the liveness probe, and the request
// "event_routing.translate_bin_to_json" with the data types the transport carries.
#include <mutex>

#include "base/log/front_end.h"
#include "framework/serialization/binary/bin_serialization_module.h"
#include "framework/serialization/json/json_conversion_module.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/module_type_registrations.h"
#include "framework/strings/conversions.h"
#include "platform/processes/processes.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/windows.h"
#include "routing/client/client.h"
#include "routing/module/routing_parameter_bytes.h"
#include "routing/rpc/data/remote_exception_data.h"
#include "routing/rpc/data/transport_types.h"
#include "routing/rpc/impl/calls/async_call.h"
#include "routing/rpc/impl/calls/handshake_calls.h"
#include "routing/rpc/impl/contexts/connection_events.h"
#include "routing/rpc/impl/module.h"
#include "routing/rpc/impl/monitoring/monitoring.h"
#include "routing/rpc/impl/monitoring/request_redirection.h"
#include "routing/rpc/impl/server/registration.h"
#include "routing/rpc/impl/server/routines_in_flight.h"
#include "routing/rpc/impl/endpoint/rpc_endpoint.h"
#include "routing/rpc/wire/string_binding.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "7E0F0101";
constexpr const char* k_created_event = "event_routing.rpc.endpoint.created";

bool translate_bin_to_json(const const_data_ptr& input, data_ptr& output) {
  TypedBytes typed;
  if (!input) return false;
  if (auto* holder = serialization::DataAs<serialization::ConcreteData<TypedBytes>>(*input)) {
    typed = holder->Value();
  } else if (const Json::Value* json = serialization::impl::AccessJsonData(input)) {
    FromJson(*json, typed);
  } else {
    return false;
  }
  output = serialization::BinSerialization()->CreateData(JsonResult::data_type_name);
  auto* result = output ? serialization::DataAs<serialization::ConcreteData<JsonResult>>(*output) : nullptr;
  if (!result) throw data_type_not_registered("Request", {}, {}, JsonResult::data_type_name);
  JsonResult value;
  if (data_ptr named = serialization::BinSerialization()->CreateData(typed.type_name)) {
    if (!typed.bytes.empty()) named->GetData().SetSerializedData(typed.bytes.data(), typed.bytes.size());
    value.value = serialization::JsonConversion()->DataToJson(named);
  }
  result->SetValue(std::move(value));
  return true;
}

// Each element of the endpoint mapper's list for the ad-hoc interface, until the first status that is not
// success.
template <class F>
void for_each_published(F visit) {
  RPC_IF_ID id{};
  RPC_EP_INQ_HANDLE inquiry = nullptr;
  if (RpcIfInqId(&wire::AdHocEventRpc_server, &id) != RPC_S_OK ||
      RpcMgmtEpEltInqBegin(nullptr, RPC_C_EP_MATCH_BY_IF, &id, RPC_C_VERS_ALL, nullptr, &inquiry) != RPC_S_OK) {
    return;
  }
  RPC_BINDING_HANDLE binding = nullptr;
  UUID object{};
  while (RpcMgmtEpEltInqNextW(inquiry, nullptr, &binding, &object, nullptr) == RPC_S_OK) {
    const full_endpoint_descr described = DescribeCallBinding(binding);
    RpcBindingFree(&binding);
    visit(full_endpoint_descr(endpoint_descr{described.endpoint_name, endpoint_kind_global, object}, 0));
  }
  RpcMgmtEpEltInqDone(&inquiry);
}

}  // namespace

Module::Module() : tasks_(tasklib::MakeTaskContainer()) {
  DWORD session = 0;
  if (ProcessIdToSessionId(GetCurrentProcessId(), &session)) session_id_ = session;
  RegisterRemoteExceptionData(handler_registrations_);
  static std::once_flag types;
  std::call_once(types, [] { RegisterTransportTypes(serialization::ModuleTypeRegistrations()); });
  handler_registrations_.add(RegisterRequestHandler(
      "event_routing.translate_bin_to_json",
      [](const std::string&, const const_data_ptr& input, data_ptr& output, data_ptr&, const routing_parameters&) {
        return translate_bin_to_json(input, output);
      },
      "event_routing_rpc::Module"));
  monitors_ = CreateMonitors(*this);
  redirection_ = CreateRequestRedirection(*this);
}

std::shared_ptr<RpcEndpoint> Module::Initialize(const endpoint_descr& description, std::uint32_t flags,
                                                std::int32_t trust_level, process_predicate trust,
                                                session_filter filter) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__), L"plx::event_routing::rpc::impl::Module::Initialize({})",
             description.GetEndpointName(session_id_));
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    if (primary_) throw module_already_initialized();
    filter_ = std::move(filter);
  }
  auto endpoint = CreateEndpoint(description, flags, trust_level, std::move(trust), nullptr);
  endpoint->AddAcceptedEventMask("*");
  endpoint->AddAcceptedRequestOrDriftonMask("*");
  const std::lock_guard<threading::critical_section> guard(lock_);
  if (primary_) throw module_already_initialized();
  primary_ = endpoint;
  return endpoint;
}

std::shared_ptr<RpcEndpoint> Module::CreateEndpoint(const endpoint_descr& description, std::uint32_t flags,
                                                    std::int32_t trust_level, process_predicate trust,
                                                    session_filter filter) {
  auto endpoint = std::make_shared<RpcEndpoint>(description, session_id_, trust_level, std::move(trust));
  endpoint->SetFlags(flags);
  if (!filter) {
    const std::lock_guard<threading::critical_section> guard(lock_);
    filter = filter_;
  }
  endpoint->SetSessionFilter(std::move(filter));
  endpoint->SetRegistrationFlag(AcquireRegistration(endpoint->GetFullDescription()));
  endpoint->Start();
  AddEndpoint(endpoint);
  // Announced to every published endpoint, this one included.
  BroadcastAdHocEvent(k_created_event, MakeWideStringData(endpoint->GetFullDescription().connection_string), {});
  return endpoint;
}

std::shared_ptr<RpcEndpoint> Module::GetPrimaryEndpoint() {
  const std::lock_guard<threading::critical_section> guard(lock_);
  return primary_;
}

std::shared_ptr<RpcEndpoint> Module::GetEndpoint(const endpoint_descr& description) {
  const std::wstring name = description.GetEndpointName(session_id_);
  if (auto found = LookupEndpointWithObject(ComposeStringBinding(name, description.object_uuid))) return found;
  return LookupEndpointWithoutObject(ComposeStringBinding(name, GUID{}));
}

void Module::Close(threading::duration timeout) {
  log::Debug(log::LogSite("event_r_rpc", k_source, __LINE__), "plx::event_routing::rpc::impl::Module::Close");
  ClearModuleRunning();
  std::map<std::wstring, std::shared_ptr<RpcEndpoint>> stopped;
  std::map<std::wstring, std::shared_ptr<RpcEndpoint>> plain;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    stopped.swap(with_object_);
    plain.swap(without_object_);
  }
  for (auto& [id, endpoint] : stopped) endpoint->Stop(timeout);
  // Ad-hoc sends in flight get the time-out to end; the rest are cancelled.
  tasks_->get_low_level()->wait(timeout, false);
  tasks_->cancel_and_wait(threading::infinite);
  // Whatever the time-out: a routine still at work after the close would outlive the process's statics.
  FinishRoutinesInFlight();
  // Last: the unregistration waits for the interfaces' calls, which the routines' end has ended; new calls
  // meanwhile found the module closed.
  ReleaseRegistrations();
}

void Module::BroadcastAdHocEvent(const std::string& path, const const_data_ptr& data,
                                 const routing_parameters& parameters) {
  const std::vector<std::uint8_t> bytes = plx::event_routing::impl::SerializeRoutingParameters(parameters);
  std::string type;
  const std::uint8_t* serialized = nullptr;
  std::size_t size = 0;
  if (data) {
    type = data->GetData().GetTypeName();
    size = data->GetData().GetSerializedData(&serialized);
  }
  const wire::event_arguments event{path.c_str(), type.c_str(), serialized, static_cast<std::uint32_t>(size),
                                    bytes.data(), static_cast<std::uint32_t>(bytes.size())};
  for_each_published([&](const full_endpoint_descr& target) {
    try {
      // The shared binding outlives the call; the stub has copied the arguments when it returns.
      const std::shared_ptr<shared_binding> binding = GetSharedBinding(target);
      if (!binding->get()) return;
      RpcAsyncStateWithEvent state;
      StartSendAdHocEvent("SendAdHocEvent " + path, state, tasks_, binding->get(), event,
                          TimeoutFromMilliseconds(-1));
    } catch (const std::exception&) {
      // One endpoint that cannot be reached keeps no other from the event.
    }
  });
}

std::vector<full_endpoint_descr> Module::EnumerateAdHocEndpoints() {
  std::vector<full_endpoint_descr> found;
  for_each_published([&](const full_endpoint_descr& target) { found.push_back(target); });
  return found;
}

bool Module::IsEndpointRunning(const endpoint_descr& description, std::uint32_t session) {
  const full_endpoint_descr target(description, session);
  std::wstring text = target.string_binding;
  RPC_BINDING_HANDLE binding = nullptr;
  if (RpcBindingFromStringBindingW(text.data(), &binding) != RPC_S_OK) return false;
  const bool running = GuardedProbeEndpoint(binding);
  RpcBindingFree(&binding);
  return running;
}

}  // namespace plx::event_routing::rpc::impl
