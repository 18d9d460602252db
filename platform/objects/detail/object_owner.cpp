#include "platform/objects/detail/object_owner.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/objects/detail/object_kernel.h"
#include "platform/objects/detail/object_table.h"

namespace plx::platform::detail {

namespace {

// The mutexes this thread owns and its exit work. One thread_local for both, so that their order at thread
// exit is fixed.
struct thread_exit_duties {
  std::vector<std::shared_ptr<kernel_object>> owned;
  std::vector<std::function<void()>> work;
  ~thread_exit_duties() {
    // Moved out: a proxy's release takes the kernel lock, and later releases must not touch the vector.
    std::vector<std::shared_ptr<kernel_object>> mutexes;
    mutexes.swap(owned);
    for (const auto& m : mutexes) {
      kernel_lock lock(*m->mapping());
      shared_object& e = m->entry(lock.region());
      if (owned_by_calling_thread(e)) abandon_mutex(lock.region(), e);
    }
    mutexes.clear();
    for (auto& w : work) w();
  }
};

thread_local thread_exit_duties t_owner;

}  // namespace

bool owned_by_calling_thread(const shared_object& mutex) {
  return mutex.owner_tid == self_tid() && mutex.owner_pid == self_pid() && mutex.owner_start == self_start_ticks();
}

void take_ownership(shared_object& mutex) {
  mutex.owner_pid = self_pid();
  mutex.owner_tid = self_tid();
  mutex.owner_start = self_start_ticks();
  mutex.recursion = 1;
  mutex.signaled = 0;
}

void remember_owned(std::shared_ptr<kernel_object> mutex) { t_owner.owned.push_back(std::move(mutex)); }

void forget_owned(const kernel_object& mutex) {
  auto& owned = t_owner.owned;
  const auto it = std::find_if(owned.rbegin(), owned.rend(), [&](const auto& m) { return m.get() == &mutex; });
  if (it != owned.rend()) owned.erase(std::next(it).base());
}

void at_thread_exit(std::function<void()> work) { t_owner.work.push_back(std::move(work)); }

}  // namespace plx::platform::detail
