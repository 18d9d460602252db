/*
 * Delivers an event to its handlers in two stages: a synchronous part on the broadcasting thread,
 * then an optional asynchronous part as a task. Broadcast wraps dispatch with numbering, timing,
 * monitor reports and statistics. dispatch first gathers the matching handlers for the whole path
 * list, then runs their synchronous parts in that order and starts the asynchronous ones through
 * start_async_part. Each task joins the container tasks_, which is what WaitForAsyncHandlers waits
 * on. Entries refer to handlers weakly, so registration is checked again before each part runs.
 */
#include "routing/events/event_routing.h"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "base/diagnostics/reports.h"
#include "platform/windows.h"
#include "tasks/processor/tasks_module.h"

namespace plx::event_routing::impl {

namespace {

constexpr const char* k_source = "7E0A0102";
constexpr const char* k_cookie_context =
    "plx::event_routing::impl::KeepRegistered<class plx::event_routing::impl::EventRoutingImpl,"
    "struct plx::event_routing::impl::EventRoutingNodeFunction>::~KeepRegistered";

// A diagnostic report the first time a handler's path text and description throw, not on every event.
void report_once(const std::string& path_text, const std::string& description, const std::exception& failure) {
  // Shared by all routing objects in the process and never emptied: path text "a.x" with
  // description "log" is stored as "a.x*log" and reported once until the process ends.
  static std::mutex lock;
  static std::set<std::string> reported;
  {
    // The lock covers only the insertion; the report is raised after it is released, so other
    // failing handlers needn't wait for it.
    const std::lock_guard<std::mutex> guard(lock);
    if (!reported.insert(path_text + "*" + description).second) return;
  }
  exceptions::dump::raise_report(description.c_str(), &failure, exceptions::dump::kind::standard);
}

// The record comes by value: the part's times and handler name go into a copy, and the caller's
// record for the whole broadcast stays untouched.
template <class Monitors>
void report_part(const typename Monitors::snapshot& monitor_list, const monitor::stopwatch& clock,
                 monitor::event_handling_info_2 record, int level, const std::string& prefix,
                 const std::string& description, const std::string& path, const const_data_ptr& data,
                 const routing_parameters& parameters) {
  clock.stop(record.durationSec, record.cpuSec);
  record.handlerInfo = monitor::event_handler_info{level, prefix + description};
  Monitors::Call(monitor_list, path, data, parameters, record);
}

}  // namespace

EventRoutingImpl::EventRoutingImpl(std::function<std::uint32_t()> next_message_id)
    : statistics_(std::make_shared<statistics_data_t>()),
      root_(std::make_shared<node>()),
      tasks_(tasklib::MakeTaskContainer()),
      monitors_(std::make_shared<monitors>()),
      next_message_id_(std::move(next_message_id)) {
  statistics_->start = static_cast<std::uint64_t>(threading::unbiased_now());
  statistics_->end = statistics_->start + statistics_window_ticks;
}

EventRoutingImpl::~EventRoutingImpl() { LogStatistics(*statistics_); }

std::shared_ptr<tasklib::task_queue_ifc> EventRoutingImpl::CreateSerialTaskQueue() {
  return tasklib::make_task_queue_single_consumer();
}

cookie_ptr EventRoutingImpl::RegisterEventHandler(const std::shared_ptr<tasklib::task_queue_ifc>& queue,
                                                  const std::string& path, event_sync_part sync_part,
                                                  event_async_part async_part, const std::string& description) {
  log::Debug(site(k_source, __LINE__), "Registering event handler for {}.", path);
  node::item entry;
  entry.handler = std::make_shared<EventRoutingNodeFunction>(
      EventRoutingNodeFunction{std::move(sync_part), std::move(async_part)});
  entry.additional.queue = queue;
  entry.description = description;
  return RegisterEntry(shared_from_this(), registry_lock_, *root_, path, std::move(entry), k_cookie_context);
}

handler_list_t EventRoutingImpl::GetHandlerList() { return ListEntries(registry_lock_, *root_); }

cookie_ptr EventRoutingImpl::RegisterMonitorHandler(event_monitor monitor) {
  return monitors_->RegisterMonitorHandler(std::move(monitor));
}

// Waits without a time limit, also for tasks that went through a handler's serial queue, since
// they join the container before they are queued.
void EventRoutingImpl::WaitForAsyncHandlers() { tasks_->get_low_level()->wait(threading::infinite, false); }

// A std::exception that leaves dispatch is logged and goes no further; anything else is kept, and
// rethrown only after the monitors have been told and the broadcast counted.
void EventRoutingImpl::Broadcast(const std::string& path, const const_data_ptr& data,
                                 const routing_parameters& parameters, const cookie_ptr& /*sender*/) {
  const monitors::snapshot monitor_list = monitors_->Snapshot();
  const bool monitored = !monitor_list.empty();
  std::optional<monitor::stopwatch> clock;
  if (monitored) clock.emplace();
  monitor::event_handling_info_2 record;
  const routing_parameters* seen = &parameters;
  routing_parameters numbered;
  std::exception_ptr escaped;
  try {
    if (monitored && !parameters.contains("monitoring_message_id")) {
      numbered = parameters;
      numbered["monitoring_message_id"] = {static_cast<std::int64_t>(next_message_id_()), {}};
      numbered["monitoring_message_pid"] = {static_cast<std::int64_t>(GetCurrentProcessId()), {}};
      seen = &numbered;
    }
    dispatch(path, data, *seen, monitor_list, record);
  } catch (const std::exception& failure) {
    log::Warning(site(k_source, __LINE__), failure, " Broadcasting of '{}' event failed.", path);
  } catch (...) {
    escaped = std::current_exception();
  }
  if (monitored) {
    clock->stop(record.durationSec, record.cpuSec);
    // The closing report is about the whole event, so it names no single handler; reports of
    // single parts do.
    record.handlerInfo.reset();
    monitors::Call(monitor_list, path, data, *seen, record);
  }
  count_broadcast(path);
  if (escaped) std::rethrow_exception(escaped);
}

void EventRoutingImpl::dispatch(const std::string& path, const const_data_ptr& data,
                                const routing_parameters& parameters, const monitors::snapshot& monitor_list,
                                monitor::event_handling_info_2& record) {
  const bool monitored = !monitor_list.empty();
  std::vector<pending_call> calls;
  for (const std::string& piece : SplitPathList(path)) {
    node::match_result matched;
    {
      const threading::shared_lock_guard guard(registry_lock_);
      node::Match(*root_, piece, matched);
    }
    for (auto& [key, entries] : matched) {
      for (node::matched& entry : entries) {
        const handler_call held(entry.lock);
        if (held.unregistered() || entry.handler.expired()) continue;
        // A handler matched by several pieces of the path list is called once, with the pieces
        // joined. If "a.x" and "a.y" both match one "a.*" entry, the second finds the pending call
        // and its path text becomes "a.x;a.y". The entry's lock object serves as its identity, and
        // the level stays that of the first match.
        const auto same = std::find_if(calls.begin(), calls.end(),
                                       [&](const pending_call& call) { return call.entry.lock == entry.lock; });
        if (same != calls.end()) {
          same->path_text = same->path_text.empty() ? piece : same->path_text + ";" + piece;
          continue;
        }
        // Must come before the next line, which moves the entry and its description away.
        if (monitored) record.handlers.push_back({-key, entry.description});
        calls.push_back({piece, std::move(entry), -key});
      }
    }
  }

  const auto sync_parameter = parameters.find("synchronous");
  const bool synchronous = sync_parameter != parameters.end();
  // The parameter's presence alone makes the broadcast synchronous; its number only limits the
  // wait. 0 starts the tasks without waiting, 250 gives a timeout of 250 * 1000 = 250000 duration
  // units, and -1 converts to 0xFFFFFFFF, which waits without limit.
  const auto limit = synchronous ? static_cast<std::uint32_t>(sync_parameter->second.numValue) : 0U;
  std::vector<std::shared_ptr<tasklib::basic_task>> started;
  for (const pending_call& call : calls) {
    std::shared_ptr<EventRoutingNodeFunction> handler = call.entry.handler.lock();
    if (!handler || call.entry.lock->unregistered) continue;
    // A synchronous part that returns false or throws a std::exception cancels only its own
    // asynchronous part; the handlers after it still run. An exception of another type leaves
    // dispatch at once, so later handlers are not called, though tasks already started carry on.
    bool go_on = true;
    if (handler->sync_part) {
      std::optional<monitor::stopwatch> part_clock;
      if (monitored) part_clock.emplace();
      try {
        go_on = handler->sync_part(call.path_text, data, parameters);
      } catch (const std::exception& failure) {
        log::Error(site(k_source, __LINE__), failure,
                   "Synchronous part of handler for {}, level={}, description={} throws exception!", call.path_text,
                   call.level, call.entry.description);
        report_once(call.path_text, call.entry.description, failure);
        go_on = false;
      }
      if (monitored) {
        report_part<monitors>(monitor_list, *part_clock, record, call.level, "Sync: ", call.entry.description,
                              call.path_text, data, parameters);
      }
    }
    const bool has_async_part = static_cast<bool>(handler->async_part);
    handler.reset();  // the task reaches the handler only while it is registered
    if (go_on && has_async_part) started.push_back(start_async_part(call, data, parameters, monitor_list, synchronous));
  }

  if (synchronous && limit != 0) {
    const threading::duration timeout =
        limit == 0xFFFFFFFFU ? threading::infinite : static_cast<threading::duration>(limit) * 1000;
    // All tasks share one time limit counted from here: with a limit of 100, a first task that
    // takes 60 leaves 40 for the rest. When it runs out the loop stops waiting, but the tasks
    // aren't cancelled.
    const std::int64_t start = threading::unbiased_now();
    for (const auto& task : started) {
      if (!task->ended_state()->wait(threading::remaining(timeout, start))) break;
    }
  }
}

std::shared_ptr<tasklib::basic_task> EventRoutingImpl::start_async_part(const pending_call& call,
                                                                        const const_data_ptr& data,
                                                                        const routing_parameters& parameters,
                                                                        const monitors::snapshot& monitor_list,
                                                                        bool synchronous) {
  // Everything is captured by value because the task can outlive the broadcast and its caller's
  // parameters. The monitor snapshot is the broadcast's own, so a monitor registered later hears
  // nothing of this part.
  auto body = [call, data, parameters, monitor_list] {
    const handler_call held(call.entry.lock);
    const std::shared_ptr<EventRoutingNodeFunction> handler = call.entry.handler.lock();
    // A handler unregistered while its task was waiting is neither run nor reported; the task
    // simply ends, which also releases a synchronous broadcast waiting for it.
    if (!handler || held.unregistered()) return;
    if (monitor_list.empty()) {
      handler->async_part(call.path_text, data, parameters);
      return;
    }
    const monitor::stopwatch clock;
    try {
      handler->async_part(call.path_text, data, parameters);
    } catch (...) {
      report_part<monitors>(monitor_list, clock, {}, call.level, "Async: ", call.entry.description, call.path_text,
                            data, parameters);
      // Monitors get the timing of a failed part too; the exception then goes on to the task.
      throw;
    }
    report_part<monitors>(monitor_list, clock, {}, call.level, "Async: ", call.entry.description, call.path_text,
                          data, parameters);
  };
  std::shared_ptr<tasklib::basic_task> task = tasklib::make_task("handling of " + call.path_text + " event", std::move(body));
  // Done before the task is submitted or queued, so that WaitForAsyncHandlers cannot miss one that
  // has already been handed over.
  task->set_container(tasks_->get_low_level());
  const std::shared_ptr<tasklib::task_queue_ifc>& queue = call.entry.additional.queue;
  // A synchronous broadcast passes by the handler's queue, so its task isn't held up by events
  // queued earlier, but it also isn't kept in order with them.
  if (synchronous || !queue) {
    tasklib::GetTaskProcessor()->submit(task, false);
  } else if (queue->enqueue(task.get(), task)) {
    // Runs only when enqueue returns true; otherwise the task is left in the queue and nothing
    // more is submitted here.
    tasklib::submit_run_queue_tasks(*tasks_, tasklib::GetTaskProcessor(), queue, false);
  }
  return task;
}

}  // namespace plx::event_routing::impl
