// Cumulative events and the event statistics of EventRoutingImpl.
#include <iomanip>
#include <sstream>
#include <utility>
#include <vector>

#include "routing/events/event_routing.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/tasks_module.h"

namespace plx::event_routing::impl {

namespace {

constexpr const char* k_source = "7E0A0103";

using schedule_hook = std::function<void(std::shared_ptr<tasklib::basic_task>)>;

// A function-local static is built on first use, so a hook can be installed even while other
// files' globals are still being initialised.
std::mutex& hook_lock() {
  static std::mutex lock;
  return lock;
}

schedule_hook& hook() {
  static schedule_hook installed;
  return installed;
}

}  // namespace

namespace testing {

void SetCumulativeScheduleHook(std::function<void(std::shared_ptr<tasklib::basic_task>)> installed) {
  const std::lock_guard<std::mutex> guard(hook_lock());
  hook() = std::move(installed);
}

}  // namespace testing

// The first call on a path opens a burst and schedules one task; later calls only replace the data
// and parameters and raise the count. Their timeouts are ignored: calls with timeouts 100, 500 and
// 500 before the task runs give one broadcast, timed by the 100, carrying the third call's data
// and the count 3.
void EventRoutingImpl::BroadcastCumulativeEvent(threading::duration timeout, const std::string& path,
                                                const const_data_ptr& data, const routing_parameters& parameters,
                                                const cookie_ptr& /*sender*/) {
  bool opens = false;
  {
    const std::lock_guard<std::mutex> guard(cumulative_lock_);
    // A null pointer means that no burst is open, whether the path is new or its last burst has
    // already been taken.
    std::shared_ptr<cumulative_event_data>& slot = cumulative_[path];
    if (!slot) {
      slot = std::make_shared<cumulative_event_data>();
      opens = true;
    }
    slot->data = data;
    slot->parameters = parameters;
    ++slot->count;
  }
  if (!opens) return;
  // The task holds the routing, so a released named-endpoint routing still delivers its pending burst.
  std::shared_ptr<tasklib::basic_task> task =
      tasklib::make_task("Cumulative event " + path, [self = shared_from_this(), path] { self->run_cumulative(path); });
  task->set_container(tasks_->get_low_level());
  // The hook is copied under its lock and called after the lock is released, so it may itself
  // install another hook.
  schedule_hook installed;
  {
    const std::lock_guard<std::mutex> guard(hook_lock());
    installed = hook();
  }
  if (installed) {
    installed(std::move(task));
    return;
  }
  tasklib::GetTaskScheduler()->schedule_single(task, tasklib::GetTaskProcessor(),
                                               tasklib::unbiased_time_point_params::after(timeout), false);
}

void EventRoutingImpl::run_cumulative(const std::string& path) {
  std::shared_ptr<cumulative_event_data> burst;
  {
    const std::lock_guard<std::mutex> guard(cumulative_lock_);
    const auto slot = cumulative_.find(path);
    // Moving the pointer out ends the burst but leaves the key with a null pointer, so the next
    // call opens a new one. From here no sender can reach this burst, which is why it is read and
    // changed below without the lock.
    if (slot != cumulative_.end()) burst = std::move(slot->second);
  }
  if (!burst) return;
  // Replaces any value the sender gave under this name.
  burst->parameters["cumulative_event_count"] = {static_cast<std::int64_t>(burst->count), {}};
  Broadcast(path, burst->data, burst->parameters, nullptr);
}

void EventRoutingImpl::count_broadcast(const std::string& path) {
  const auto now = static_cast<std::uint64_t>(threading::unbiased_now());
  std::shared_ptr<statistics_data_t> replaced;
  {
    const std::lock_guard<threading::critical_section> guard(statistics_lock_);
    ++statistics_->counts[path];
    ++statistics_->total;
    // The broadcast that closes a window is counted in it: the 1000th makes the total 1000 and is
    // logged with the other 999. The time limit is checked only here, so a quiet routing logs its
    // old window at the next broadcast.
    if (statistics_->total >= statistics_window_events || now > statistics_->end) {
      // Swapping under the lock lets the text be built and logged after the lock is released,
      // without holding up other senders.
      replaced = std::exchange(statistics_, std::make_shared<statistics_data_t>());
      statistics_->start = now;
      statistics_->end = now + statistics_window_ticks;
    }
  }
  if (replaced) LogStatistics(*replaced);
}

void EventRoutingImpl::LogStatistics(const statistics_data_t& window) {
  const auto now = static_cast<std::uint64_t>(threading::unbiased_now());
  const std::uint64_t seconds = now > window.start ? (now - window.start) / 10'000'000 : 0;
  // Integer division cuts to tenths of a minute: 100 seconds give 16, shown as 1.6.
  const double minutes = static_cast<double>(seconds / 6) / 10.0;

  const std::size_t top = std::min<std::size_t>(window.counts.size(), 5);
  std::vector<std::pair<std::string, std::uint32_t>> selected;
  for (const auto& [path, count] : window.counts) {
    if (selected.size() < top) {
      selected.emplace_back(path, count);
      continue;
    }
    const auto lowest = std::min_element(selected.begin(), selected.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    // Only a strictly higher count displaces the lowest, so on a tie the path already selected
    // stays. With a=3, b=9, c=1, d=4, e=7, f=5, the first five fill the selection and f displaces
    // c.
    if (count > lowest->second) *lowest = {path, count};
  }
  std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  std::ostringstream text;
  text << "Event routing statistic (in last " << minutes << " minutes):\n"
       << "\tTotal event count: " << window.total << "\n"
       << "\tPath count: " << window.counts.size() << "\n"
       << "\tTop " << top << " paths:";
  for (const auto& [path, count] : selected) text << "\n\t\t" << std::setw(6) << count << "  " << path;
  log::Debug(site(k_source, __LINE__), std::string_view(text.str()));
}

}  // namespace plx::event_routing::impl
