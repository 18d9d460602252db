// The watcher's lifetime, its signal queue and the watch thread's loop.
#include "system/registry/change_watcher.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "base/environment/environment.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/objects/objects.h"
#include "platform/processes/threads/threads.h"
#include "platform/machine/time/time.h"
#include "system/registry/change_watcher_slot.h"

namespace plx::registry {
namespace {

constexpr const char* k_component = "registry";
constexpr const char* k_source = "9A3C1F52";
constexpr DWORD k_start_wait_ms = 1500;

HANDLE create_event(BOOL manual_reset) {
  HANDLE event = CreateEventW(nullptr, manual_reset, FALSE, nullptr);
  if (!event) throw plx::exceptions::error(static_cast<int>(GetLastError()), "Call to CreateEvent failed");
  return event;
}

}  // namespace

registry_change_watcher::registry_change_watcher(key_path root, registry_change_observer_intf& observer,
                                                 std::shared_ptr<log::ILogger> logger, std::int64_t quiet_period_ms,
                                                 std::int64_t maximum_wait_ms)
    : quiet_period_ms_(quiet_period_ms),
      maximum_wait_ms_(maximum_wait_ms),
      root_(std::move(root)),
      observer_(observer),
      logger_(std::move(logger)) {
  batch_done_ = create_event(TRUE);
  try {
    stop_ = create_event(TRUE);
  } catch (...) {
    CloseHandle(batch_done_);
    throw;
  }
}

registry_change_watcher::~registry_change_watcher() {
  {
    const std::lock_guard<std::mutex> guard(control_);
    stop();
    const std::lock_guard<std::mutex> started_guard(started_lock_);
    if (has_started_event_) {
      CloseHandle(started_);
      has_started_event_ = false;
    }
  }
  if (thread_.joinable()) std::terminate();
  logger_.reset();
  CloseHandle(stop_);
  signals_.clear();
  CloseHandle(batch_done_);
}

bool registry_change_watcher::start() {
  const std::lock_guard<std::mutex> guard(control_);
  if (thread_.joinable()) return true;
  {
    const std::lock_guard<std::mutex> started_guard(started_lock_);
    started_ = create_event(TRUE);
    has_started_event_ = true;
  }
  ResetEvent(batch_done_);
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    const std::lock_guard<std::mutex> started_guard(started_lock_);
    CloseHandle(started_);
    started_ = nullptr;
    has_started_event_ = false;
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  WaitForSingleObject(started_, k_start_wait_ms);
  {
    const std::lock_guard<std::mutex> started_guard(started_lock_);
    CloseHandle(started_);
    started_ = nullptr;
    has_started_event_ = false;
  }
  return thread_.joinable();
}

void registry_change_watcher::stop() {
  if (!thread_.joinable()) return;
  log::WriteFormatted(log::level::info, log::LogSite(k_component, k_source, __LINE__),
                      L"requesting watch thread {} termination", root_.path);
  SetEvent(stop_);
  thread_.join();
}

void registry_change_watcher::on_wait_signalled(std::uint64_t slot_id) {
  const std::lock_guard<std::mutex> guard(queue_lock_);
  if (std::find(signals_.begin(), signals_.end(), slot_id) == signals_.end()) signals_.push_back(slot_id);
  last_signal_ms_ = GetTickCount64();
}

bool registry_change_watcher::wait_for_signals(std::int64_t quiet_period_ms, std::int64_t maximum_wait_ms) {
  const auto now = [] { return static_cast<std::int64_t>(GetTickCount64()); };
  const std::int64_t deadline = now() + maximum_wait_ms;
  for (;;) {
    {
      const std::lock_guard<std::mutex> guard(queue_lock_);
      if (!signals_.empty() && now() - static_cast<std::int64_t>(last_signal_ms_) > quiet_period_ms) return true;
    }
    const std::int64_t left = deadline - now();
    if (left <= 0) return true;
    const std::int64_t wait_ms = std::min(quiet_period_ms, std::max<std::int64_t>(left, 1));
    if (WaitForSingleObject(stop_, static_cast<DWORD>(std::max<std::int64_t>(wait_ms, 0))) == WAIT_OBJECT_0) {
      return false;
    }
  }
}

void registry_change_watcher::run() {
  environment::set_thread_description(GetCurrentThread(), L"registry change watcher: " + root_.path);
  const log::LogSite site(k_component, k_source, __LINE__);
  log::WriteFormatted(log::level::debug, site, L"watch thread for {} started", root_.path);
  node_list nodes;
  nodes_ = &nodes;
  bool log_once = true;
  bool reregister = false;
  try {
    add_node(std::wstring(), true);
  } catch (const std::exception&) {
    // Retried at every wake-up; a failure to create an event or a wait counts as a failed registration too.
    reregister = true;
  }
  {
    const std::lock_guard<std::mutex> started_guard(started_lock_);
    if (has_started_event_) SetEvent(started_);
  }

  while (wait_for_signals(quiet_period_ms_, maximum_wait_ms_)) {
    std::vector<std::uint64_t> batch;
    {
      const std::lock_guard<std::mutex> guard(queue_lock_);
      batch.swap(signals_);
    }
    for (const std::uint64_t slot_id : batch) {
      const auto owner = std::find_if(nodes.begin(), nodes.end(), [&](const watch_node& node) {
        return node.names->id() == slot_id || node.values->id() == slot_id;
      });
      if (owner != nodes.end()) reregister = !process_change_event(static_cast<std::size_t>(owner - nodes.begin()), slot_id);
    }
    // A tree whose root went away is looked for again at every wake-up, as a root missing at the start is;
    // the nodes left below the root went with it.
    if (!has_root_node()) {
      reregister = true;
      try {
        while (!nodes.empty()) remove_node(0);
      } catch (const std::exception&) {
        clear_nodes();
      }
    }
    SetEvent(batch_done_);
    if (!reregister) continue;
    clear_nodes();
    try {
      add_node(std::wstring(), false);
      log_once = true;
      reregister = false;
    } catch (const exceptions::key_not_exists&) {
      if (log_once) {
        log::Warning(log::LogSite(k_component, k_source, __LINE__),
                     "Registration failed because watched key does not exist");
      }
      log_once = false;
      clear_nodes();
    } catch (const std::exception& e) {
      if (log_once) log::Error(log::LogSite(k_component, k_source, __LINE__), e, "Registration failed");
      log_once = false;
      clear_nodes();
    }
  }

  clear_nodes();
  {
    const std::lock_guard<std::mutex> guard(queue_lock_);
    signals_.clear();
  }
  nodes_ = nullptr;
  log::WriteFormatted(log::level::info, log::LogSite(k_component, k_source, __LINE__),
                      L"watch thread ended gracefully {}", root_.path);
}

}  // namespace plx::registry
