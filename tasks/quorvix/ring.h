// The root of a module's object-instance framework: its core (owned), factories and notifications (shared),
// made on first use and destroyed at the module's runtime exit, after every exit action. Components register
// factories here and reach instances through GetInstance<I>().
//
//   plx::quorvix::RegisterTypedFactory<IDriverApi>(Ring::Instance().Factories(), [] { return new DriverApi; },
//                                                  plx::quorvix::registered_flag);
//   std::shared_ptr<IDriverApi> api = plx::quorvix::GetInstance<IDriverApi>();
//
// Thread safety: any thread; creation is a thread-safe function-local static.
#pragma once

#include <memory>

#include "framework/exceptions/exceptions.h"
#include "framework/mi/implementations.h"
#include "tasks/quorvix/core.h"

namespace plx::quorvix {

class Ring final : public mi::Module<mi::IModule> {
 public:
  static constexpr const char* type_name = "plx::quorvix::Ring";

  static Ring& Instance();

  Ring();
  ~Ring() override;

  unsigned InterfaceVersion() const override { return 1; }
  const char* ImplementationTypeName() const noexcept override { return type_name; }

  // Null once the core is gone.
  ICore* Core() const noexcept { return core_.get(); }
  IFactories& Factories() noexcept { return *factories_; }
  INotifications& Notifications() noexcept { return *notifications_; }

 private:
  std::shared_ptr<detail::Factories> factories_;
  std::shared_ptr<detail::Notifications> notifications_;
  std::unique_ptr<detail::Core> core_;
};

// The instance of interface I. Throws fatal "Instance cannot be found - Core is not initialized" without a
// core and "Instance cannot be found" when the factory gave nothing; the core's errors pass through.
template <class I>
std::shared_ptr<I> GetInstance() {
  ICore* core = Ring::Instance().Core();
  if (!core) throw exceptions::fatal("Instance cannot be found - Core is not initialized");
  std::shared_ptr<I> instance = std::static_pointer_cast<I>(core->GetInstance(typeid(I)));
  if (!instance) throw exceptions::fatal("Instance cannot be found");
  return instance;
}

// Puts `mock` in front of the instance of I until ClearMocks.
template <class I>
void SetMock(ICore& core, std::shared_ptr<I> mock) {
  core.SetMock(typeid(I), std::shared_ptr<void>(std::move(mock)));
}

}  // namespace plx::quorvix
