// The event routing: the registry of event handlers, the dispatch of events (`Broadcast`: synchronous parts
// on the sender's thread, asynchronous parts as tasks of the routing's container, on the global processor or
// on the handler's serial queue), the monitors, cumulative events (bursts on one path merged into one
// broadcast) and the per-path statistics written to the log every 1000 broadcasts or 60 minutes and when the
// routing goes.
//
// Threading: any thread. The registry lock is held only while matching one path and while registering; the
// statistics and burst maps have their own short locks. Always owned by a shared pointer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "framework/mi/implementations.h"
#include "routing/interfaces.h"
#include "routing/monitor/monitor_handlers.h"
#include "routing/registry/routing_map.h"
#include "tasks/processor/tasks/task.h"
#include "tasks/processor/tasks/task_container.h"
#include "tasks/threading/critical_section.h"
#include "tasks/threading/recursive_shared_mutex.h"

namespace plx::event_routing::impl {

struct EventRoutingNodeFunction {
  event_sync_part sync_part;
  event_async_part async_part;
};

struct EventRoutingNodeAdditionalData {
  std::shared_ptr<tasklib::task_queue_ifc> queue;
};

class EventRouting : public mi::Exportable<IEventRouting> {
 public:
  unsigned InterfaceVersion() const override { return IEventRouting::interface_version; }
};

class EventRoutingImpl final : public EventRouting, public std::enable_shared_from_this<EventRoutingImpl> {
 public:
  using node = RoutingMapNode<EventRoutingNodeFunction, EventRoutingNodeAdditionalData>;
  using monitors = MonitorHandlers<void(const std::string&, const const_data_ptr&, const routing_parameters&,
                                        const monitor::event_handling_info_2&)>;

  struct cumulative_event_data {
    const_data_ptr data;
    routing_parameters parameters;
    std::uint32_t count = 0;
  };

  static constexpr std::uint64_t statistics_window_ticks = 36'000'000'000ULL;  // 60 minutes
  static constexpr std::uint32_t statistics_window_events = 1000;

  struct statistics_data_t {
    std::uint64_t start = 0;  // unbiased interrupt time, 100 ns
    std::uint64_t end = 0;
    std::map<std::string, std::uint32_t> counts;
    std::uint32_t total = 0;
  };

  // `next_message_id` numbers dispatches for monitors (the module's event counter).
  explicit EventRoutingImpl(std::function<std::uint32_t()> next_message_id);
  ~EventRoutingImpl() override;

  const char* ImplementationTypeName() const noexcept override { return "plx::event_routing::impl::EventRoutingImpl"; }

  std::shared_ptr<tasklib::task_queue_ifc> CreateSerialTaskQueue() override;
  void Broadcast(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters,
                 const cookie_ptr& sender) override;
  void BroadcastCumulativeEvent(threading::duration timeout, const std::string& path, const const_data_ptr& data,
                                const routing_parameters& parameters, const cookie_ptr& sender) override;
  cookie_ptr RegisterEventHandler(const std::shared_ptr<tasklib::task_queue_ifc>& queue, const std::string& path,
                                  event_sync_part sync_part, event_async_part async_part,
                                  const std::string& description) override;
  handler_list_t GetHandlerList() override;
  cookie_ptr RegisterMonitorHandler(event_monitor monitor) override;
  void WaitForAsyncHandlers() override;

  static void LogStatistics(const statistics_data_t& window);

 private:
  struct pending_call {
    std::string path_text;
    node::matched entry;
    int level = 0;
  };

  void dispatch(const std::string& path, const const_data_ptr& data, const routing_parameters& parameters,
                const monitors::snapshot& monitor_list, monitor::event_handling_info_2& record);
  std::shared_ptr<tasklib::basic_task> start_async_part(const pending_call& call, const const_data_ptr& data,
                                                        const routing_parameters& parameters,
                                                        const monitors::snapshot& monitor_list, bool synchronous);
  void count_broadcast(const std::string& path);
  void run_cumulative(const std::string& path);

  threading::critical_section statistics_lock_;
  std::shared_ptr<statistics_data_t> statistics_;
  threading::recursive_shared_mutex registry_lock_;
  std::shared_ptr<node> root_;
  std::shared_ptr<tasklib::task_container> tasks_;
  std::mutex cumulative_lock_;
  std::map<std::string, std::shared_ptr<cumulative_event_data>> cumulative_;
  std::shared_ptr<monitors> monitors_;
  std::function<std::uint32_t()> next_message_id_;
};

namespace testing {
// Receives each burst's scheduled task in place of the task scheduler (tests release it themselves); an empty
// function restores the scheduler.
void SetCumulativeScheduleHook(std::function<void(std::shared_ptr<tasklib::basic_task>)> hook);
}  // namespace testing

}  // namespace plx::event_routing::impl
