#include "tasks/quorvix/factories.h"

#include <mutex>
#include <stdexcept>

#include "tasks/quorvix/dependency_order.h"
#include "tasks/quorvix/settings.h"

namespace plx::quorvix::detail {

Factories::Factories() {
  built_in_.emplace(typeid(ISettings),
                    PrimeFactory<void>(typeid(ISettings), {}, [] {
                      return std::shared_ptr<void>(std::shared_ptr<ISettings>(std::make_shared<Settings>()));
                    }, registered_flag));
}

void Factories::RegisterFactory(type_id type, creator create, std::uint32_t flags, dependency_list dependencies) {
  std::function<void(type_id)> callback;
  {
    std::unique_lock<std::shared_mutex> guard(lock_);
    if (registered_.count(type)) throw std::runtime_error("Factory for the given type is already registered");
    if (!dependencies.empty()) {
      if (flags & late_unload) throw std::runtime_error("Dependencies for late unload instances are not supported");
      if (WouldCycle(type, dependencies)) {
        throw std::runtime_error("Dependencies would cause a cyclic dependency of objects instances");
      }
    }
    registered_.emplace(type, PrimeFactory<void>(type, std::move(dependencies), std::move(create), flags));
    if (flags & create_on_registration) callback = registration_callback_;
  }
  if (callback) callback(type);
}

// Over the registered factories together with the new entry.
bool Factories::WouldCycle(type_id type, const dependency_list& dependencies) const {
  return !dependency_order({type}, [&](type_id t) -> const dependency_list* {
    if (t == type) return &dependencies;
    auto found = registered_.find(t);
    return found == registered_.end() ? nullptr : &found->second.dependencies;
  });
}

void Factories::ResetRegistrationCallback() {
  std::unique_lock<std::shared_mutex> guard(lock_);
  registration_callback_ = nullptr;
}

void Factories::SetRegistrationCallback(std::function<void(type_id)> callback) {
  std::unique_lock<std::shared_mutex> guard(lock_);
  registration_callback_ = std::move(callback);
}

PrimeFactory<void> Factories::Find(type_id type) const {
  std::shared_lock<std::shared_mutex> guard(lock_);
  if (auto found = built_in_.find(type); found != built_in_.end()) return found->second;
  if (auto found = registered_.find(type); found != registered_.end()) return found->second;
  throw std::runtime_error("No factory registered for this type!");
}

void Factories::ClearRegistered() {
  std::unique_lock<std::shared_mutex> guard(lock_);
  registered_.clear();
}

}  // namespace plx::quorvix::detail
