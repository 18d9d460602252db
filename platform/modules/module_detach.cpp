// Process-detach routines of the modules, run by ExitProcess before the C library's exit sweep.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/modules/detail/module_table.h"
#include "platform/modules/modules.h"

namespace {

namespace detail = plx::platform::detail;

struct registered_routine {
  const void* registration;
  void* module;
  void (*routine)();
};

struct detach_routines {
  std::mutex mutex;
  std::vector<registered_routine> list;  // in the order of registration
};

detach_routines& routines() {
  static auto* r = new detach_routines;  // modules unregister from their static destructors, even at exit
  return *r;
}

constinit std::atomic<bool> detached{false};
constinit std::atomic<bool> main_exited{false};

// Runs the routines still registered among `order`, in that order.
void run_registered(const std::vector<registered_routine>& order) {
  for (const registered_routine& e : order) {
    // A routine may unload a library whose registration then is gone: run only what is still registered.
    bool still = false;
    {
      auto& r = routines();
      std::lock_guard lock(r.mutex);
      still = std::any_of(r.list.begin(), r.list.end(),
                          [&e](const registered_routine& x) { return x.registration == e.registration; });
    }
    if (still) e.routine();
  }
}

// The registered routines, the last registered first.
std::vector<registered_routine> registered_newest_first() {
  auto& r = routines();
  std::lock_guard lock(r.mutex);
  return {r.list.rbegin(), r.list.rend()};
}

}  // namespace

namespace plx::platform {

process_detach_registration::process_detach_registration(void (*routine)())
    : module_(detail::module_of_address(this)), routine_(routine) {
  auto& r = routines();
  std::lock_guard lock(r.mutex);
  r.list.push_back({this, module_, routine_});
}

process_detach_registration::~process_detach_registration() {
  auto& r = routines();
  std::lock_guard lock(r.mutex);
  std::erase_if(r.list, [this](const registered_routine& e) { return e.registration == this; });
}

}  // namespace plx::platform

namespace plx::platform::detail {

void exit_main_program() {
  if (main_exited.exchange(true)) return;
  std::vector<registered_routine> order = registered_newest_first();
  void* const main = main_module();
  std::erase_if(order, [main](const registered_routine& e) { return e.module != main; });
  run_registered(order);
}

void detach_modules_at_exit() {
  if (detached.exchange(true)) return;
  std::vector<registered_routine> order = registered_newest_first();
  void* const main = main_module();
  if (main_exited.load()) {
    std::erase_if(order, [main](const registered_routine& e) { return e.module == main; });
  } else {
    // The main program ends first, as its exit runs before the system detaches the libraries; its exit
    // callbacks still reach every library intact.
    std::stable_partition(order.begin(), order.end(),
                          [main](const registered_routine& e) { return e.module == main; });
  }
  run_registered(order);
}

}  // namespace plx::platform::detail
