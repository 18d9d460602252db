#include "ui/window/accessibility/accessible_objects.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::pair<HWND, std::wstring>, std::shared_ptr<PxAccessibleObject>> objects;
};

Registry& Objects() {
  static Registry registry;
  return registry;
}

}  // namespace

void PxAccessibleObjects::Register(HWND window, const std::wstring& key, std::shared_ptr<PxAccessibleObject> object) {
  if (key.empty() || !object) return;
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  r.objects[{window, key}] = std::move(object);
}

void PxAccessibleObjects::Unregister(HWND window, const std::wstring& key) {
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  r.objects.erase({window, key});
}

void PxAccessibleObjects::Forget(HWND window) {
  std::vector<std::shared_ptr<PxAccessibleObject>> going;  // released after the lock: they may call back
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  for (auto it = r.objects.lower_bound({window, std::wstring()}); it != r.objects.end() && it->first.first == window;) {
    going.push_back(std::move(it->second));
    it = r.objects.erase(it);
  }
}

std::shared_ptr<PxAccessibleObject> PxAccessibleObjects::Find(HWND window, const std::wstring& key) {
  if (key.empty()) return nullptr;
  Registry& r = Objects();
  std::lock_guard guard(r.lock);
  auto found = r.objects.find({window, key});
  return found == r.objects.end() ? nullptr : found->second;
}
