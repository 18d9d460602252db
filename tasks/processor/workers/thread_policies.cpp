#include "tasks/processor/workers/thread_policies.h"

namespace plx::tasklib::detail {

threading::duration basic_thread_policy::wait_timeout(threading::duration idle) const {
  const threading::duration limit = idle_timeout();
  return threading::duration_less(limit, idle) ? threading::infinite : limit;
}

bool basic_thread_policy::should_thread_exit(task_processor_ifc&, thread&, threading::duration idle, unsigned,
                                             int idle_count) const {
  if (idle_count < static_cast<int>(min_idle_threads())) return false;
  if (idle == threading::infinite) return true;
  const threading::duration limit = idle_timeout();
  if (limit == threading::infinite) return false;
  return !threading::duration_less(idle, limit);
}

bool basic_thread_policy::may_create_thread(unsigned thread_count) const {
  const unsigned limit = max_threads();
  return !(limit != 0 && thread_count >= limit);
}

}  // namespace plx::tasklib::detail
