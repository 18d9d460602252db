// The monitors of what this process itself sends over RPC: one list per message kind, owned by the transport
// module, in which the monitoring subscriptions register while they need them. A send numbers its message
// for the monitors while its kind has any ("monitoring_message_id", "monitoring_message_pid"), and once the
// call has ended reports it with the remote endpoint as the handler (path level -2, its connection string)
// and the call's times. A message marked "do_not_monitor" is never reported (monitoring events carry it, so
// that they are not monitored in turn), and a monitor's failure is logged and never reaches the send.
//
// Threading: any thread; each list is a MonitorHandlers (its lock is held only to copy or change it, each
// monitor runs under a lock of its own, so that removing one waits for its running call).
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "routing/interfaces.h"
#include "routing/monitor/handling_info.h"
#include "routing/monitor/monitor_handlers.h"

namespace plx::event_routing::rpc::impl {

enum class monitored_kind { event, request, drifton };

class SendMonitors {
 public:
  using event_list = MonitorHandlers<void(const std::string&, const const_data_ptr&, const routing_parameters&,
                                          const monitor::event_handling_info_2&)>;
  using request_list =
      MonitorHandlers<void(const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
                           const routing_parameters&, const monitor::request_handling_info_3&, std::exception_ptr)>;
  using drifton_list =
      MonitorHandlers<void(const std::string&, const const_data_ptr&, const const_data_ptr&, const const_data_ptr&,
                           const routing_parameters&, const monitor::drifton_handling_info_3&, std::exception_ptr)>;

  cookie_ptr Register(event_monitor monitor) { return events_->RegisterMonitorHandler(std::move(monitor)); }
  cookie_ptr Register(request_monitor monitor) { return requests_->RegisterMonitorHandler(std::move(monitor)); }
  cookie_ptr Register(drifton_monitor monitor) { return driftons_->RegisterMonitorHandler(std::move(monitor)); }

  // Adds the monitoring ids, numbered by the bus's counter of the kind, when the kind has monitors and the
  // parameters have no "monitoring_message_id"; whether it did.
  bool AddMonitoringIds(monitored_kind kind, routing_parameters& parameters) const;

  // Whether a send of an event with these parameters is to be reported.
  bool WatchesEvent(const routing_parameters& parameters) const;
  // The monitors to report one request or drifton to, taken as its send begins; empty for a message marked
  // "do_not_monitor".
  request_list::snapshot RequestMonitorsFor(const routing_parameters& parameters) const;
  drifton_list::snapshot DriftonMonitorsFor(const routing_parameters& parameters) const;

  // An event sent to `target` (a connection string) from the endpoint `own`, `clock` started when it was
  // queued. The call ran on other threads, so only its wall time is known.
  void ReportEvent(const std::string& path, const const_data_ptr& data, const std::wstring& own,
                   const std::wstring& target, const monitor::stopwatch& clock) const;
  // A request or drifton call to `target` that has ended; `failure` is what ended it, empty when it returned.
  static void ReportRequest(const request_list::snapshot& monitors, const monitor::stopwatch& clock,
                            const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                            const const_data_ptr& error, const routing_parameters& parameters,
                            const std::wstring& target, bool handled, std::exception_ptr failure);
  static void ReportDrifton(const drifton_list::snapshot& monitors, const monitor::stopwatch& clock,
                            const std::string& path, const const_data_ptr& input, const const_data_ptr& output,
                            const const_data_ptr& error, const routing_parameters& parameters,
                            const std::wstring& target, std::exception_ptr failure);

 private:
  std::shared_ptr<event_list> events_ = std::make_shared<event_list>();
  std::shared_ptr<request_list> requests_ = std::make_shared<request_list>();
  std::shared_ptr<drifton_list> driftons_ = std::make_shared<drifton_list>();
};

}  // namespace plx::event_routing::rpc::impl
