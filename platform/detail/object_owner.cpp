#include "platform/detail/object_owner.h"

#include <functional>
#include <vector>

#include "platform/detail/object_table.h"

namespace plx::platform::detail {

namespace {

// The regions this thread has owned mutexes in and its exit work. One thread_local for both, so that their
// order at thread exit is fixed.
struct thread_exit_duties {
  std::vector<std::shared_ptr<kernel_mapping>> regions;
  std::vector<std::function<void()>> work;
  ~thread_exit_duties() {
    for (const auto& m : regions) {
      kernel_lock lock(*m);
      abandon_mutexes_of(lock.region(), self_pid(), self_start_ticks(), self_tid());
    }
    for (auto& w : work) w();
  }
};

thread_local thread_exit_duties t_owner;

}  // namespace

bool owned_by_calling_thread(const shared_object& mutex) {
  return mutex.owner_tid == self_tid() && mutex.owner_pid == self_pid() && mutex.owner_start == self_start_ticks();
}

void take_ownership(const std::shared_ptr<kernel_mapping>& mapping, shared_object& mutex) {
  mutex.owner_pid = self_pid();
  mutex.owner_tid = self_tid();
  mutex.owner_start = self_start_ticks();
  mutex.recursion = 1;
  mutex.signaled = 0;
  for (const auto& m : t_owner.regions) {
    if (m == mapping) return;
  }
  t_owner.regions.push_back(mapping);
}

void at_thread_exit(std::function<void()> work) { t_owner.work.push_back(std::move(work)); }

}  // namespace plx::platform::detail
