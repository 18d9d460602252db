// The module's DLL-detach list, its runtime exit functions and the detach routine that runs both. Kept in one
// object file with the detach routine, so that every module using either list also gets the routine.
#include "base/lifetime/dll_detach.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>

#include "base/lifetime/module_exit.h"
#include "platform/modules/modules.h"

namespace plx::lifetime::impl {
namespace {

struct detach_node {
  std::function<void()> callable;
  detach_node* next;
};

struct exit_function_node {
  void (*function)();
  exit_function_node* next;
};

constinit std::atomic<detach_node*> detach_head{nullptr};
constinit std::atomic<exit_function_node*> exit_functions_head{nullptr};
constinit std::atomic<bool> main_program_hooked{false};

template <class Node>
void push(std::atomic<Node*>& head, Node* node) {
  node->next = head.load(std::memory_order_relaxed);
  while (!head.compare_exchange_weak(node->next, node, std::memory_order_release, std::memory_order_relaxed)) {
  }
}

template <class Node>
Node* pop(std::atomic<Node*>& head) {
  Node* node = head.load(std::memory_order_acquire);
  while (node && !head.compare_exchange_weak(node, node->next, std::memory_order_acquire)) {
  }
  return node;
}

void shut_down_at_exit() { shut_module_down(); }

// The main program has no detach of its own before the C library's exit sweep: it shuts down from there.
void hook_main_program_exit() {
  if (main_program_hooked.exchange(true)) return;
  if (is_main_program()) std::atexit(&shut_down_at_exit);
}

// The module's detach when it unloads, or when the process ends without ExitProcess.
__attribute__((destructor)) void on_module_detach() { shut_module_down(); }

// The module's detach when ExitProcess ends the process: before any module's statics are destroyed.
const plx::platform::process_detach_registration process_detach{&shut_down_at_exit};

}  // namespace

bool is_main_program() {
  HMODULE self = nullptr;
  return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&shut_down_at_exit), &self) &&
         self == GetModuleHandleW(nullptr);
}

void add_dll_detach_callback(std::function<void()> callable) {
  push(detach_head, new detach_node{std::move(callable), nullptr});
  hook_main_program_exit();
}

void run_dll_detach_callbacks() {
  while (detach_node* node = pop(detach_head)) {
    const std::unique_ptr<detach_node> owned(node);
    owned->callable();
  }
}

void add_runtime_exit_function(void (*function)()) {
  push(exit_functions_head, new exit_function_node{function, nullptr});
  hook_main_program_exit();
}

void shut_module_down() noexcept {
  for (;;) {
    try {
      run_dll_detach_callbacks();
      break;
    } catch (...) {
      // The failing callable is gone from the list; go on with the rest.
    }
  }
  while (exit_function_node* node = pop(exit_functions_head)) {
    const std::unique_ptr<exit_function_node> owned(node);
    try {
      owned->function();
    } catch (...) {
    }
  }
}

}  // namespace plx::lifetime::impl
