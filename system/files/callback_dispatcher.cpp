#include "system/files/callback_dispatcher.h"

#include <algorithm>
#include <cwctype>
#include <exception>
#include <utility>

#include "base/log/front_end.h"
#include "tasks/cancel/this_task.h"
#include "tasks/processor/scheduling/scheduling_params.h"
#include "tasks/processor/scheduling/task_scheduler.h"
#include "tasks/processor/tasks_module.h"

namespace plx::files {
namespace {

constexpr const char* k_component = "files";
constexpr const char* k_source = "C4D1B7E2";
constexpr threading::duration k_delay = 2 * 1000;

// Classic-locale case-insensitive equality of whole names.
bool same_name(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) {
           return std::towlower(static_cast<wint_t>(x)) == std::towlower(static_cast<wint_t>(y));
         });
}

}  // namespace

callback_dispatcher::callback_dispatcher(callback_type callback)
    : callback_(std::move(callback)), container_(tasklib::MakeTaskContainer()) {}

callback_dispatcher::~callback_dispatcher() {
  container_->cancel_and_wait(threading::infinite);
  container_.reset();
  scheduled_.store(nullptr);
}

void callback_dispatcher::on_change(std::wstring_view watched, std::wstring_view name, WatcherChangeType kind) {
  if (!same_name(watched, name)) return;
  std::unique_lock<std::mutex> lock(mutex_);
  if (kind == WatcherChangeType::modified) {
    if (state_.delay_count > 0 && !state_.delivering) state_.again = true;
    else schedule(kind, state_);
    return;
  }
  if (state_.delay_count != 0) {
    if (auto waiting = scheduled_.load()) waiting->cancel();
  }
  state_.delay_count = 0;
  state_.again = false;
  lock.unlock();
  submit(kind);
}

void callback_dispatcher::schedule(WatcherChangeType kind, state_data& state) {
  auto created = tasklib::make_task("plx::files::callback_dispatcher::schedule", [this, kind] { deliver(kind); });
  created->set_container(container_->get_low_level());
  tasklib::GetTaskScheduler()->schedule_single(created, tasklib::GetTaskProcessor(),
                                               tasklib::unbiased_time_point_params::after(k_delay), false);
  scheduled_.store(created);
  ++state.delay_count;
}

void callback_dispatcher::submit(WatcherChangeType kind) {
  tasklib::submit(*container_, tasklib::GetTaskProcessor(), "plx::files::callback_dispatcher::submit", [this, kind] {
    tasklib::this_task::throw_if_cancelled();
    call(kind);
  });
}

void callback_dispatcher::deliver(WatcherChangeType kind) {
  tasklib::this_task::throw_if_cancelled();
  std::unique_lock<std::mutex> lock(mutex_);
  if (state_.again && state_.delay_count <= 2) {
    state_.again = false;
    schedule(kind, state_);
    return;
  }
  state_.again = false;
  state_.delivering = true;
  state_.delay_count = 0;
  lock.unlock();
  call(kind);
  lock.lock();
  state_.delivering = false;
}

void callback_dispatcher::call(WatcherChangeType kind) noexcept {
  try {
    callback_(kind);
  } catch (const std::exception& e) {
    log::Error(log::LogSite(k_component, k_source, __LINE__), e, "Exception while handling detected file change: {}",
               WatcherChangeTypeName(kind));
  } catch (...) {
    log::Error(log::LogSite(k_component, k_source, __LINE__), "Exception while handling detected file change: {}",
               WatcherChangeTypeName(kind));
  }
}

}  // namespace plx::files
