#include "guard/crashguard/global_module_holder.h"

#include <atomic>

#include "base/lifetime/at_exit_action_node.h"
#include "base/lifetime/exit_actions.h"
#include "guard/crashguard/crash_module_identity.h"

namespace plx::crashguard {

namespace {

constexpr unsigned kLibraryLongevity = 201019;
std::atomic<GlobalModuleHolder*> g_holder{nullptr};

}  // namespace

GlobalModuleHolder::GlobalModuleHolder() : module_(std::make_shared<CrashGuardModule>()) {
  g_holder = this;
  if (CrashGuardInLibrary()) {
    lifetime::impl::at_exit_actions::register_action(
        lifetime::create_at_exit_action_node(kLibraryLongevity, [this] { Release(); }));
  }
}

GlobalModuleHolder::~GlobalModuleHolder() {
  Release();
  g_holder = nullptr;
}

std::shared_ptr<CrashGuardModule> GlobalModuleHolder::module() {
  std::lock_guard<std::recursive_mutex> g(lock_);
  return module_;
}

void GlobalModuleHolder::Release() {
  std::shared_ptr<CrashGuardModule> released;
  std::lock_guard<std::recursive_mutex> g(lock_);
  released.swap(module_);
}

GlobalModuleHolder* ThisCopysHolder() { return g_holder; }

std::shared_ptr<ICrashGuardModule> detail::AcquireCrashGuardModule() {
  GlobalModuleHolder* holder = ThisCopysHolder();
  return holder ? holder->module() : nullptr;
}

}  // namespace plx::crashguard
