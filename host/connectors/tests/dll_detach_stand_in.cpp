// Stand-in for the lifetime library's DLL-detach list while that library is not part of the build: enough
// for the tests to run the list as the host's exit would. Linked only when plx_lifetime does not exist.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "base/lifetime/dll_detach.h"

namespace plx::lifetime::impl {

namespace {

std::mutex list_mutex;
std::vector<std::function<void()>> callables;

}  // namespace

void add_dll_detach_callback(std::function<void()> callable) {
  std::lock_guard lock(list_mutex);
  callables.push_back(std::move(callable));
}

void run_dll_detach_callbacks() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(list_mutex);
      if (callables.empty()) return;
      next = std::move(callables.back());
      callables.pop_back();
    }
    next();
  }
}

}  // namespace plx::lifetime::impl
