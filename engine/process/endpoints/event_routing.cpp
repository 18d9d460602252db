#include "engine/process/endpoints/event_routing.h"

#include <json/json.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/log/front_end.h"
#include "base/root/queries/self_protection.h"
#include "engine/gui/gui_wizard.h"
#include "engine/process/endpoints/instance_names.h"
#include "framework/engine_forwarders/rpc_enable.h"
#include "framework/exceptions/exceptions.h"
#include "framework/serialization/json/json_adapters.h"
#include "framework/serialization/json/json_data.h"
#include "framework/serialization/module_type_registrations.h"
#include "routing/client/client.h"
#include "routing/module/endpoint_list_drifton.h"
#include "routing/module/enumerate_handlers.h"
#include "routing/rpc/generic_event_sender.h"
#include "tasks/cancel/cancellation.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/windows.h"

namespace plx::mervik {

namespace {

constexpr char kProgramShutdown[] = "plx.program_shutdown";
constexpr char kClose[] = "plx.mervik.close";
constexpr char kHasUi[] = "plx.mervik.has_ui";
constexpr char kAdHocRouting[] = "rpc_adhoc";
constexpr char kUiState[] = "app.vaz.GetVAZState";
constexpr UINT kCloseMessage = WM_APP + 101;
constexpr int kNotClosing = 10;

std::atomic<bool> g_endpoint_list_registered{false};

std::string Position(int line) { return std::string(__FILE__) + "(" + std::to_string(line) + ")"; }

// A request body on JSON values: the input, the output and the error output; true when it handled it.
using json_body = std::function<bool(const Json::Value& input, Json::Value& output, Json::Value& error)>;

event_routing::request_handler JsonRequestHandler(json_body body) {
  return [body = std::move(body)](const std::string&, const event_routing::const_data_ptr& input,
                                  event_routing::data_ptr& output, event_routing::data_ptr& error,
                                  const event_routing::routing_parameters& parameters) {
    Json::Value buffer;
    const Json::Value* value = serialization::ToJsonValue(input, buffer, parameters);
    if (!value) return false;
    Json::Value answer;
    Json::Value failure;
    try {
      if (!body(*value, answer, failure)) return false;
    } catch (const tasklib::canceled_exception&) {
      event_routing::CanceledExceptionToJson(failure);
    } catch (const std::exception& e) {
      event_routing::ExceptionToJson(failure, e);
    }
    serialization::EnsureJsonDataTypeRegistered();
    output.reset();
    error.reset();
    if (!answer.isNull()) output = serialization::impl::JsonDataFromJson(answer);
    if (!failure.isNull()) error = serialization::impl::JsonDataFromJson(failure);
    return true;
  };
}

bool CloseBody(const Json::Value&, Json::Value& output, Json::Value&) {
  int result = kNotClosing;
  if (const HWND window = GuiWizard::RunningWindow(true)) {
    result = static_cast<int>(SendMessageW(window, kCloseMessage, 0, 0));
  }
  output = Json::Value(Json::objectValue);
  output["result"] = result;
  return true;
}

bool HasUiBody(const Json::Value&, Json::Value& output, Json::Value&) {
  output = Json::Value(Json::objectValue);
  output["result"] = GuiWizard::RunningWindow(true) != nullptr;
  return true;
}

}  // namespace

std::wstring PrimaryEndpointName(std::uint32_t process_id) { return L"mervik " + std::to_wstring(process_id); }
std::wstring PublicCrossProductName(std::uint32_t process_id) {
  return L"public-mervik " + std::to_wstring(process_id);
}

bool PrimaryCallerTrusted(std::uint32_t process_id) { return root::HasSelfProtectionTrust(process_id); }
bool PublicCallerAccepted(std::uint32_t process_id) { return !root::IsRefusedAsPublicCaller(process_id); }

}  // namespace plx::mervik

EventRouting::EventRouting() {
  using namespace plx;
  namespace er = plx::event_routing;
  const DWORD process_id = GetCurrentProcessId();
  // Refuses what the transport does not trust even when the driver is missing: a local process without the
  // driver's trust reaches only what the public endpoint accepts.
  enable_ = std::make_shared<er::rpc::Enable>(
      er::rpc::endpoint_descr{mervik::PrimaryEndpointName(process_id), er::rpc::endpoint_kind_global, {}}, 0,
      &mervik::PrimaryCallerTrusted, nullptr);
  InitPublicEndpoint();

  registrations_.add(er::GetEventRoutingFor(mervik::kAdHocRouting)
                         ->RegisterEventHandler(nullptr, mervik::kProgramShutdown, nullptr,
                                                [](const std::string&, const er::const_data_ptr&,
                                                   const er::routing_parameters&) {},
                                                "MervikProcess::Init(plx.program_shutdown)"));
  registrations_.add(er::GetRequestRouting()->RegisterRequestHandler(
      mervik::kClose, 0, mervik::JsonRequestHandler(&mervik::CloseBody), mervik::Position(__LINE__)));
  registrations_.add(er::GetRequestRouting()->RegisterRequestHandler(
      mervik::kHasUi, 0, mervik::JsonRequestHandler(&mervik::HasUiBody), mervik::Position(__LINE__)));
  if (!mervik::g_endpoint_list_registered.load()) {
    er::enumerate_handlers::RegisterEndpointListType(serialization::ModuleTypeRegistrations());
    mervik::g_endpoint_list_registered.exchange(true);
  }
  registrations_.add(er::GetDriftonRouting()->RegisterDriftonHandler(
      er::enumerate_handlers::k_enumeration_drifton, &er::enumerate_handlers::DriftonHandler,
      er::HandlerDescriptionOrModule({})));

  const std::shared_ptr<er::rpc::IRpcEndpoint> primary = er::rpc::GetPrimaryEndpoint();
  primary->BroadcastEndPointInitializedEvent();

  try {
    DWORD session = 0;
    if (!ProcessIdToSessionId(process_id, &session)) {
      throw exceptions::error(static_cast<int>(GetLastError()), "ProcessIdToSessionId has failed!");
    }
    const er::rpc::endpoint_descr ui = mervik::GetUiInstanceName(*er::rpc::RpcModuleInterface().Acquire());
    Json::Value output;
    Json::Value error;
    er::rpc::SendGenericRequest(primary, ui, session, mervik::kUiState, Json::Value(true), output, error, {});
  } catch (const exceptions::detail::base&) {
    // No UI to ask, or it did not answer: nothing depends on it.
  }
}

EventRouting::~EventRouting() {
  registrations_.clear();
  try {
    if (cross_product_.IsCreated()) {
      if (const auto module = cross_product_.Instance()) module->ClosePublicRpc();
    }
  } catch (const std::exception&) {
    // A module already gone has no public endpoint left.
  }
}

void EventRouting::InitPublicEndpoint() {
  cross_product_.Acquire()->InitPublicRpc(plx::mervik::PublicCrossProductName(GetCurrentProcessId()),
                                         &plx::mervik::PublicCallerAccepted);
}
