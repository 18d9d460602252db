// The module's exit list and the runs over it.
#include <atomic>
#include <exception>
#include <memory>

#include "base/lifetime/dll_detach.h"
#include "base/lifetime/exit_actions.h"
#include "base/lifetime/exit_report.h"
#include "base/lifetime/longevity_table.h"
#include "base/lifetime/module_exit.h"
#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/objects/objects.h"

namespace plx::lifetime::impl {

constinit std::atomic<bool> exit_actions_started{false};
constinit std::atomic<bool> runtime_exit_started{false};

namespace {

constinit std::atomic<at_exit_action_node_base*> exit_head{nullptr};
constinit std::atomic<HANDLE> exit_event{nullptr};
constinit std::atomic<bool> hooked{false};

// The node of highest longevity; among equals the one nearest the head (the most recently registered).
at_exit_action_node_base* find_next(unsigned& longevity) {
  at_exit_action_node_base* best = nullptr;
  for (at_exit_action_node_base* node = exit_head.load(std::memory_order_acquire); node; node = node->next) {
    const unsigned l = node->longevity();
    if (!best || l > longevity) {
      best = node;
      longevity = l;
    }
  }
  return best;
}

// Only the running thread unlinks; pushers change the head alone, so a failed exchange means new nodes
// in front of `node`, and its predecessor is found among them.
void unlink(at_exit_action_node_base* node) {
  at_exit_action_node_base* expected = node;
  if (exit_head.compare_exchange_strong(expected, node->next, std::memory_order_acq_rel)) return;
  for (at_exit_action_node_base* p = expected; p; p = p->next) {
    if (p->next == node) {
      p->next = node->next;
      return;
    }
  }
}

void run_all() { at_exit_actions::run_actions_down_to(0); }

void runtime_exit_run_actions() {
  runtime_exit_started = true;
  run_all();
}

void runtime_exit_close_event() {
  if (HANDLE event = exit_event.exchange(nullptr)) CloseHandle(event);
}

void this_module_anchor() {}

}  // namespace

HMODULE this_module() {
  // The module of this code cannot change while the code runs: asked of the loader once.
  static std::atomic<HMODULE> known{nullptr};
  if (HMODULE module = known.load(std::memory_order_acquire)) return module;
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module_anchor), &module);
  if (module) known.store(module, std::memory_order_release);
  return module;
}

HANDLE get_exit_event() {
  if (HANDLE event = exit_event.load(std::memory_order_acquire)) return event;
  HANDLE fresh = CreateEventW(nullptr, TRUE, exit_actions_started.load() ? TRUE : FALSE, nullptr);
  if (!fresh) throw exceptions::error(static_cast<int>(GetLastError()), "Cannot create event");
  HANDLE expected = nullptr;
  if (!exit_event.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    CloseHandle(fresh);
    return expected;
  }
  at_exit_actions::register_to_c_atexit();  // the module's runtime exit closes it
  return fresh;
}

void at_exit_actions::register_action(std::unique_ptr<at_exit_action_node_base> owned) {
  at_exit_action_node_base* node = owned.release();
  const unsigned longevity = node->longevity();
  node->next = exit_head.load(std::memory_order_relaxed);
  while (!exit_head.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
  }
  register_to_c_atexit();
  try {
    longevity_table::note_registration(longevity);
  } catch (const std::exception&) {
    // The node is in the list: it runs at the latest when the module shuts down.
  }
}

void at_exit_actions::run_actions_down_to(unsigned threshold) {
  exit_actions_started = true;
  SetEvent(get_exit_event());
  for (;;) {
    unsigned longevity = 0;
    at_exit_action_node_base* node = find_next(longevity);
    if (!node || longevity < threshold) return;
    unlink(node);
    const std::unique_ptr<at_exit_action_node_base> owned(node);
    try {
      owned->run();
    } catch (const std::exception& e) {
      report_exit_action_exception(e);
    }
  }
}

void at_exit_actions::register_to_c_atexit() {
  if (hooked.exchange(true)) return;
  // Run at the module's runtime exit in the reverse order: actions, table, event.
  add_runtime_exit_function(&runtime_exit_close_event);
  add_runtime_exit_function(&longevity_table::destroy);
  add_runtime_exit_function(&runtime_exit_run_actions);
  // The main program's runtime exit follows its detach list anyway; a run there would go before the host's
  // exit callbacks whenever the callback store was put on the list first.
  if (!is_main_program()) add_dll_detach_callback(&run_all);
}

bool at_exit_actions::announce_longevity(unsigned longevity) { return longevity_table::announce(longevity); }

void at_exit_actions::run_next_longevity_group() {
  unsigned longevity = 0;
  if (longevity_table::take_next_group(longevity)) run_actions_down_to(longevity);
}

}  // namespace plx::lifetime::impl
