#include "ui/hosted/hosted_windows.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>


namespace plx::ui::hosted {
namespace {

struct Registry {
  std::mutex lock;
  std::map<std::wstring, HWND, std::less<>> windows;
  std::uint64_t next_key = 1;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

std::wstring RegisterHostedWindow(HWND window) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  std::wstring key = std::to_wstring(registry.next_key++);
  registry.windows.emplace(key, window);
  return key;
}

void UnregisterHostedWindow(std::wstring_view key) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  if (const auto found = registry.windows.find(key); found != registry.windows.end()) registry.windows.erase(found);
}

HWND FindHostedWindow(std::wstring_view key) {
  Registry& registry = TheRegistry();
  std::lock_guard guard(registry.lock);
  const auto found = registry.windows.find(key);
  if (found == registry.windows.end()) return nullptr;
  return IsWindow(found->second) ? found->second : nullptr;
}

UINT NextHostedControlId() {
  static std::atomic<UINT> next{10000};
  return next.fetch_add(1);
}

}  // namespace plx::ui::hosted
