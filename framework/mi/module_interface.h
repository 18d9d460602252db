// Accessors of modules. A caller never constructs a module: it asks the module's accessor, which creates the
// module on first use (through its create function), hands out shared references, and checks once per
// process that the implementation fulfils the version contract the caller was built against.
//
//   using log_access = plx::mi::ModuleInterface<ILogModule, &AcquireLogModule>;
//   std::shared_ptr<ILogModule> m = log_access().Acquire();
//
// The accessor object is small and made on the stack; its state lives in a process-wide holder
// (`instance_wrapper`, a lifetime singleton of longevity 200999) that keeps a weak reference to the module,
// so a holder that outlives its module (modules have higher longevities, they go first) finds it expired.
//
// The interface I declares `type_name`, `interface_version` (unchecked_interface_version to skip the check),
// `on_missing_instance()` (called when no instance exists; may throw what that module reports) and
// optionally `check_parts(const I&)`, run with the one-time check for modules that hand out versioned parts.
//
// Thread safety: any thread at any time. Holder and module creation are serialised by the lifetime protocol;
// the one-time check may run twice when two threads race, which is harmless.
#pragma once

#include <atomic>
#include <exception>
#include <memory>

#include "base/lifetime/singleton.h"
#include "framework/exceptions/exceptions.h"
#include "framework/mi/interfaces.h"
#include "framework/mi/version_checks.h"

namespace plx::mi {

inline constexpr unsigned module_holder_longevity = 200999;

// The descriptor of a module linked into its user: no library file.
struct EmptyLibraryDescriptor {
  static constexpr const char* name = nullptr;
};

class IModuleInterface {
 public:
  virtual ~IModuleInterface() = default;
  // Obtains the module (creating it when needed): whether a live instance exists. delay_load_failed on the
  // way gives false; other failures, a stored creation failure among them, propagate.
  virtual bool IsAvailable() = 0;
  // Whether the holder was created successfully and not yet destroyed; creates nothing, never throws.
  virtual bool IsCreated() = 0;
  // A linked-in module is never unloaded through its accessor.
  virtual bool Unload() = 0;
};

template <class I, std::shared_ptr<I> (*Create)(), class Descriptor = EmptyLibraryDescriptor>
class ModuleInterface final : public IModuleInterface {
 public:
  struct instance_wrapper {
    instance_wrapper() : library_name(Descriptor::name) {
      try {
        bind_imports();
      } catch (const std::exception&) {
        delete failure.exchange(new std::exception_ptr(std::current_exception()));
      }
      // A throwing create function fails the holder itself; the lifetime protocol keeps that failure.
      if (!failure.load()) module = Create();
    }
    ~instance_wrapper() { delete failure.exchange(nullptr); }
    instance_wrapper(const instance_wrapper&) = delete;
    instance_wrapper& operator=(const instance_wrapper&) = delete;

    std::weak_ptr<I> module;
    const char* library_name;
    bool loaded_from_library = false;
    std::atomic<std::exception_ptr*> failure{nullptr};

   private:
    // Modules are linked in: there are no imports to bind.
    void bind_imports() {
      if (library_name) loaded_from_library = false;
    }
  };
  using holder = lifetime::basic_singleton<instance_wrapper, lifetime::const_longevity_traits<module_holder_longevity>>;

  // The instance, possibly empty; rethrows a stored creation failure.
  std::shared_ptr<I> Instance() const {
    instance_wrapper& wrapper = holder::instance();
    std::shared_ptr<I> module = wrapper.module.lock();
    if (!module) {
      if (std::exception_ptr* failure = wrapper.failure.load()) std::rethrow_exception(*failure);
    }
    return module;
  }

  // The instance after the one-time contract check; without an instance, what I::on_missing_instance says.
  std::shared_ptr<I> Acquire() const {
    std::shared_ptr<I> module = Instance();
    if (!module) {
      I::on_missing_instance();
      return module;
    }
    if constexpr (I::interface_version != unchecked_interface_version) {
      if (!checked.load(std::memory_order_acquire)) {
        CheckModuleBaseVersion(*module);
        CheckInterfaceVersion(*module, I::type_name, I::interface_version);
        if constexpr (requires { I::check_parts(*module); }) I::check_parts(*module);
        checked.store(true, std::memory_order_release);
      }
    }
    return module;
  }

  bool IsAvailable() override {
    try {
      return Instance() != nullptr;
    } catch (const exceptions::delay_load_failed&) {
      return false;
    }
  }

  bool IsCreated() override {
    try {
      return holder::is_created();
    } catch (const std::exception&) {
      return false;
    }
  }

  bool Unload() override { return false; }

 private:
  static inline std::atomic<bool> checked{false};
};

// A member that makes module M (an accessor type) exist before its owner goes on.
template <class M>
class LoadImmediately {
 public:
  LoadImmediately() { M().IsAvailable(); }
};

}  // namespace plx::mi
