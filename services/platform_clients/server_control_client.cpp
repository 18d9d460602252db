#include "services/platform_clients/server_control_client.h"

#include "base/log/front_end.h"
#include "services/platform_clients/async_call_processor.h"
#include "services/platform_clients/pxp_exceptions.h"
#include "services/platform_clients/service_interfaces.h"

namespace pxp::rpc {

namespace {

plx::log::LogSite Site(int line) { return plx::log::LogSite("kernvit", "2B7D40E6", line); }

constexpr long k_wait_limit_ms = 10000;
constexpr int k_warned_statuses = 32;

// Status 0: true, 1: false, anything else throws with the operation's status line.
bool boolean_result(std::int32_t status, const char* operation) {
  if (status == 0) return true;
  if (status == 1) return false;
  throwWithStatus<RpcCallFailed>(operation, status);
}

// One subscription: its service-side context lives as long as this object.
class StatusSubscription {
 public:
  StatusSubscription(binding_owner binding, wire::subscription_context context, IServerControl::StatusHandler handler)
      : binding_(std::move(binding)), context_(context), handler_(std::move(handler)) {}
  ~StatusSubscription() {
    handler_ = nullptr;
    callRpcGuarded([&] { return wire::Kernvit_CloseSubscription(binding_->get(), &context_); });
    if (context_) plx::platform::rpc::destroy_context(&context_);
  }

  void issue(PRPC_ASYNC_STATE state) {
    wire::Kernvit_WaitStatus(state, binding_->get(), context_, k_wait_limit_ms, &status_);
  }
  void deliver() {
    if (static_cast<std::uint32_t>(status_) <= 4) {
      report(static_cast<IServerControl::ServerStatus>(status_));
      return;
    }
    if (++out_of_range_ <= k_warned_statuses) {
      plx::log::Warning(Site(__LINE__), "{}", InvalidServerStatusWarning(static_cast<std::int32_t>(status_)));
    }
  }
  void fail() { report(static_cast<IServerControl::ServerStatus>(0)); }

 private:
  void report(IServerControl::ServerStatus status) {
    if (handler_) handler_(status);  // an empty handler is never called
  }

  binding_owner binding_;
  wire::subscription_context context_;
  IServerControl::StatusHandler handler_;
  long status_ = 0;
  int out_of_range_ = 0;
};

}  // namespace

std::string InvalidServerStatusWarning(std::int32_t value) {
  std::string text;
  {
    filtered_text_stream<AddSpacesAfterLF<4, 1>> stream(text);
    stream << "Server control interface reported invalid server status (" << value << ")" << std::flush;
  }
  return text;
}

server_control_client::server_control_client() : binding_(makeBindingOwner("ncalrpc")) {}

bool server_control_client::start() {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_Start(binding->get()); }), "  Kernvit_Start failed (");
}

bool server_control_client::stop() {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_Stop(binding->get()); }), "  Kernvit_Stop failed (");
}

IServerControl::ServerStatus server_control_client::state() {
  const binding_owner binding = binding_;
  long value = 0;
  const std::int32_t status = callRpcGuarded([&] { return wire::Kernvit_State(binding->get(), &value); });
  if (status != 0) throwWithStatus<RpcCallFailed>(" Kernvit_State failed (", status);
  if (value < 1 || value > 4) throw plx::exceptions::runtime_error("Unknown server status value");
  return static_cast<ServerStatus>(value);
}

bool server_control_client::reinitialize() {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_Reinitialize(binding->get()); }),
                        "  Kernvit_Reinitialize failed (");
}

std::shared_ptr<IDisposable> server_control_client::subscribe(StatusHandler handler) {
  const binding_owner binding = binding_;
  wire::subscription_context context = nullptr;
  const std::int32_t status = callRpcGuarded([&] { return wire::Kernvit_OpenSubscription(binding->get(), &context); });
  if (status != 0 || !context) {
    if (context) plx::platform::rpc::destroy_context(&context);
    throw plx::exceptions::runtime_error("Failed to create subscription context");
  }
  auto subscription = std::make_shared<StatusSubscription>(binding, context, std::move(handler));
  return std::make_shared<client::AsyncCallProcessor<StatusSubscription, client::ContinuousAsyncProcessing>>(
      std::move(subscription));
}

std::string server_control_client::queryProperty(const char* name) {
  if (!name) {
    RpcCallFailed failure;
    failure << " invalid parameter in queryProperty ()\n";
    throw failure;
  }
  const binding_owner binding = binding_;
  unsigned char* bytes = nullptr;
  unsigned long count = 0;
  const std::int32_t status = callRpcGuarded([&] {
    return wire::Kernvitan_QueryProperty(binding->get(), reinterpret_cast<const unsigned char*>(name), &bytes, &count);
  });
  std::string value = client::takeOutBuffer(bytes, count);
  if (status != 0) throwWithStatus<RpcCallFailed>(" Kernvitan_QueryProperty failed (", status);
  return value;
}

bool server_control_client::upload(std::int32_t value) {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_Upload(binding->get(), value); }),
                        "  Kernvit_Upload failed (");
}

bool server_control_client::enableBITSService() {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_EnableBITSService(binding->get()); }),
                        "  Kernvit_EnableBITSService failed (");
}

bool server_control_client::enableWinUpdService() {
  const binding_owner binding = binding_;
  return boolean_result(callRpcGuarded([&] { return wire::Kernvit_EnableWinUpdService(binding->get()); }),
                        "  Kernvit_EnableWinUpdService failed (");
}

}  // namespace pxp::rpc
