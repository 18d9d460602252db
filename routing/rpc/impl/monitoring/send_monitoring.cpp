#include "routing/rpc/impl/monitoring/send_monitoring.h"

#include "base/log/front_end.h"
#include "framework/strings/conversions.h"
#include "platform/windows.h"
#include "routing/client/client.h"

namespace plx::event_routing::rpc::impl {

namespace {

constexpr const char* k_source = "15A2200D";
constexpr const char* k_do_not_monitor = "do_not_monitor";
constexpr std::int32_t k_rpc_path_level = -2;

log::LogSite site(int line) { return log::LogSite("event_r_rpc", k_source, line); }

std::uint32_t NextMessageId(monitored_kind kind) {
  const std::shared_ptr<IModule> bus = event_routing::GetModule();
  if (!bus) return 0;
  switch (kind) {
    case monitored_kind::event:
      return bus->NextEventMessageId();
    case monitored_kind::request:
      return bus->NextRequestMessageId();
    case monitored_kind::drifton:
      break;
  }
  return bus->NextDriftonMessageId();
}

// The remote endpoint as the handler of a message this process sent.
monitor::handler_info RemoteHandler(const std::wstring& target) {
  return {k_rpc_path_level, strings::ToUtf8(target), monitor::not_measured, monitor::not_measured};
}

// Calls each monitor; whatever one raises is logged here, so that neither the send nor the next monitor
// is stopped by it.
template <class List, class... Args>
void CallMonitors(const std::string& path, const typename List::snapshot& monitors, const Args&... arguments) {
  for (const auto& monitor : monitors) {
    try {
      List::Call(typename List::snapshot{monitor}, path, arguments...);
    } catch (const std::exception& failure) {
      log::Warning(site(__LINE__), failure, "Monitoring: the send of {} could not be reported.", path);
    }
  }
}

}  // namespace

bool SendMonitors::AddMonitoringIds(monitored_kind kind, routing_parameters& parameters) const {
  const bool watched = kind == monitored_kind::event     ? !events_->Empty()
                       : kind == monitored_kind::request ? !requests_->Empty()
                                                         : !driftons_->Empty();
  if (!watched || parameters.contains("monitoring_message_id")) return false;
  parameters["monitoring_message_id"] = {static_cast<std::int64_t>(NextMessageId(kind)), {}};
  parameters["monitoring_message_pid"] = {static_cast<std::int64_t>(GetCurrentProcessId()), {}};
  return true;
}

bool SendMonitors::WatchesEvent(const routing_parameters& parameters) const {
  return !parameters.contains(k_do_not_monitor) && !events_->Empty();
}

SendMonitors::request_list::snapshot SendMonitors::RequestMonitorsFor(const routing_parameters& parameters) const {
  if (parameters.contains(k_do_not_monitor)) return {};
  return requests_->Snapshot();
}

SendMonitors::drifton_list::snapshot SendMonitors::DriftonMonitorsFor(const routing_parameters& parameters) const {
  if (parameters.contains(k_do_not_monitor)) return {};
  return driftons_->Snapshot();
}

void SendMonitors::ReportEvent(const std::string& path, const const_data_ptr& data, const std::wstring& own,
                               const std::wstring& target, const monitor::stopwatch& clock) const {
  const event_list::snapshot monitors = events_->Snapshot();
  if (monitors.empty()) return;
  const routing_parameters parameters{{"send_by_rpc", {1, ""}},
                                      {"rpc_endpoint", {0, strings::ToUtf8(own)}},
                                      {"target", {0, strings::ToUtf8(target)}}};
  monitor::event_handling_info_2 info;
  info.handlerInfo = monitor::event_handler_info{k_rpc_path_level, strings::ToUtf8(target)};
  double cpu_sec = 0;
  clock.stop(info.durationSec, cpu_sec);  // the thread's cycles are not the call's: it ran elsewhere
  CallMonitors<event_list>(path, monitors, data, parameters, info);
}

void SendMonitors::ReportRequest(const request_list::snapshot& monitors, const monitor::stopwatch& clock,
                                 const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                                 const const_data_ptr& error, const routing_parameters& parameters,
                                 const std::wstring& target, bool handled, std::exception_ptr failure) {
  if (monitors.empty()) return;
  monitor::request_handling_info_3 info;
  info.phase = monitor::request_handling_phase::rpc;
  clock.stop(info.durationSec, info.cpuSec);
  if (handled) {
    info.handledBy = RemoteHandler(target);
  } else {
    info.notHandledBy.push_back(RemoteHandler(target));
  }
  CallMonitors<request_list>(path, monitors, input, output, error, parameters, info, failure);
}

void SendMonitors::ReportDrifton(const drifton_list::snapshot& monitors, const monitor::stopwatch& clock,
                                 const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                                 const const_data_ptr& error, const routing_parameters& parameters,
                                 const std::wstring& target, std::exception_ptr failure) {
  if (monitors.empty()) return;
  monitor::drifton_handling_info_3 info;
  clock.stop(info.durationSec, info.cpuSec);
  info.handledBy.push_back(RemoteHandler(target));
  CallMonitors<drifton_list>(path, monitors, input, output, error, parameters, info, failure);
}

}  // namespace plx::event_routing::rpc::impl
