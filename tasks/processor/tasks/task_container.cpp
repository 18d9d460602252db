#include "tasks/processor/tasks/task_container.h"

#include <algorithm>
#include <mutex>

#include "base/diagnostics/reports.h"
#include "base/lifetime/exit_actions.h"
#include "base/lifetime/singleton.h"
#include "tasks/cancel/this_task_cancellation.h"

namespace plx::tasklib {

namespace {

constexpr threading::duration ended_grace = 3LL * 60 * 1000 * 1000;  // 3 minutes

// True when the task ended within the time left of a wait that began at `start`.
bool wait_for_task(task_ifc& task, threading::duration timeout, std::int64_t start) {
  const std::shared_ptr<ended_state_ifc>& state = task.ended_state();
  const threading::duration left = threading::remaining(timeout, start);
  if (left > 0) state->wait(left);
  return state->is_ended();
}

}  // namespace

void low_level_task_container::add(task_ifc* task, std::shared_ptr<task_ifc> reference) {
  bool cancel_it = false;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    pending_.push_back({task, std::move(reference)});
    cancel_it = closed_;
  }
  if (cancel_it) {
    if (auto* cancellation = dynamic_cast<cancellation_ifc*>(task)) cancellation->cancel();
  }
}

void low_level_task_container::remove(task_ifc& task) {
  std::shared_ptr<task_ifc> dropped;  // released after the lock: it may be the last reference
  const std::lock_guard<threading::critical_section> guard(lock_);
  std::erase_if(ended_, [](const std::shared_ptr<ended_state_ifc>& state) { return state->is_ended(); });
  ended_.push_back(task.ended_state());
  const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const pending_task& p) { return p.task == &task; });
  if (found != pending_.end()) {
    std::swap(*found, pending_.back());
    dropped = std::move(pending_.back().reference);
    pending_.pop_back();
  }
}

void low_level_task_container::cancel_all() {
  std::vector<pending_task> copy;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    if (closed_) return;
    closed_ = true;
    copy = pending_;
  }
  for (const pending_task& p : copy) {
    if (auto* cancellation = dynamic_cast<cancellation_ifc*>(p.task)) cancellation->cancel();
  }
}

std::shared_ptr<task_ifc> low_level_task_container::pick_pending() {
  // A container destroyed at exit, after the registry's singleton went, knows no caller's stack: the first
  // pending task is picked, as without the interface (a destructor must not throw here).
  this_task_cancellation_ifc_3* registry = nullptr;
  try {
    registry = query_interface<this_task_cancellation_ifc_3>(&current_registry());
  } catch (const lifetime::object_already_destroyed&) {
  }
  const std::lock_guard<threading::critical_section> guard(lock_);
  for (const pending_task& p : pending_) {
    if (!registry) return p.reference;
    auto* cancellation = dynamic_cast<cancellation_ifc*>(p.task);
    if (!cancellation || !registry->contains(cancellation)) return p.reference;
  }
  return nullptr;
}

void low_level_task_container::drop_pending(const task_ifc* task) {
  std::shared_ptr<task_ifc> dropped;
  const std::lock_guard<threading::critical_section> guard(lock_);
  const auto found = std::find_if(pending_.begin(), pending_.end(), [&](const pending_task& p) { return p.task == task; });
  if (found != pending_.end()) {
    dropped = std::move(found->reference);
    pending_.erase(found);
  }
}

bool low_level_task_container::report_pending() {
  std::vector<std::string> names;
  {
    const std::lock_guard<threading::critical_section> guard(lock_);
    for (const pending_task& p : pending_) names.push_back(p.task->get_name());
  }
  if (names.empty()) return false;
  std::sort(names.begin(), names.end());
  std::string text = "task container timed out: ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  exceptions::dump::raise_report(text.c_str(), exceptions::dump::kind::standard);
  return true;
}

bool low_level_task_container::wait(threading::duration timeout, bool report) {
  const std::int64_t start = threading::unbiased_now();
  while (const std::shared_ptr<task_ifc> picked = pick_pending()) {
    if (!wait_for_task(*picked, timeout, start)) {
      if (!report || report_pending()) return false;
    }
    drop_pending(picked.get());
  }
  const threading::duration budget = threading::duration_add(timeout, ended_grace);
  for (;;) {
    std::shared_ptr<ended_state_ifc> last;
    {
      const std::lock_guard<threading::critical_section> guard(lock_);
      if (ended_.empty()) return true;
      last = ended_.back();
    }
    const threading::duration left = threading::remaining(budget, start);
    if (!(left > 0 && last->wait(left)) && !last->is_ended()) {
      exceptions::dump::raise_report("ended state timed out", exceptions::dump::kind::standard);
      return false;
    }
    const std::lock_guard<threading::critical_section> guard(lock_);
    std::erase(ended_, last);
  }
}

task_container::task_container(std::string name) : low_level_(std::make_shared<low_level_task_container>(std::move(name))) {}

task_container::~task_container() {
  low_level_->cancel_all();
  low_level_->wait(threading::infinite, false);
}

bool task_container::cancel_and_wait(threading::duration timeout) {
  low_level_->cancel_all();
  return low_level_->wait(timeout, false);
}

std::shared_ptr<task_container> MakeTaskContainer() { return std::make_shared<task_container>(); }

namespace {

struct module_task_container {
  module_task_container() : container(std::make_shared<task_container>("module_task_container")) {
    std::weak_ptr<task_container> weak = container;
    lifetime::impl::at_exit_actions::register_action(
        lifetime::create_at_exit_action_node(module_task_container_drain_longevity, [weak] {
          if (const auto drained = weak.lock()) drained->cancel_and_wait(threading::infinite);
        }));
  }
  std::shared_ptr<task_container> container;
};

using module_container_singleton =
    lifetime::basic_singleton<module_task_container, lifetime::const_longevity_traits<module_task_container_longevity>>;

}  // namespace

std::shared_ptr<task_container> GetModuleTaskContainer() { return module_container_singleton::instance().container; }

}  // namespace plx::tasklib
