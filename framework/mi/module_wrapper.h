// The lifetime singleton that holds a module implementation: created on the first request by the module's
// create function, destroyed by its exit action at the module's own longevity (Config::longevity), which
// drops the wrapper's reference; the accessors' weak references expire once the last user lets go. Creating
// the module records its "_created" flag in the process-local storage (module_created_flag.h).
//
// Thread safety: any thread; the reference is an atomic shared pointer.
#pragma once

#include <atomic>
#include <memory>

#include "base/lifetime/singleton.h"
#include "framework/mi/module_created_flag.h"

namespace plx::mi {

template <class Impl, class I, class Config>
class ModuleWrapper {
 public:
  using singleton = lifetime::basic_singleton<ModuleWrapper, lifetime::const_longevity_traits<Config::longevity>>;

  ModuleWrapper() : instance_(std::shared_ptr<I>(std::make_shared<Impl>())) { RecordModuleCreated(I::type_name); }
  ModuleWrapper(const ModuleWrapper&) = delete;
  ModuleWrapper& operator=(const ModuleWrapper&) = delete;

  // The module, created on first use; throws object_already_destroyed once the exit action ran.
  static std::shared_ptr<I> Acquire() { return singleton::instance().instance_.load(); }

 private:
  std::atomic<std::shared_ptr<I>> instance_;
};

}  // namespace plx::mi
