// Exit callbacks run by the host program: a module registers a callable with a priority, and the host runs
// its registered callbacks at its exit from the highest priority to the lowest, keeping the registering module
// loaded while its callback runs. The host's registration export is looked up by name in the main program on
// every call.
//
// Thread safety: registration from any thread; the host serialises its store.
#pragma once

#include <functional>
#include <memory>

#include "framework/exceptions/exceptions.h"
#include "platform/base/types.h"

namespace plx::storage {

// The host's cookie for one registration, allocated by the host. Slot order is part of the connector.
class callback_cookie_holder_ifc {
 public:
  virtual ~callback_cookie_holder_ifc() = default;
  virtual void release() = 0;          // deletes the cookie; the host unregisters the callback
  virtual unsigned cookie() const = 0;
};

// Holds the callable the host's trampoline runs.
struct callback_data {
  std::function<void()> callable;
};

// What a registration returns: releasing its last reference releases the host cookie.
class callback_cookie_wrapper {
 public:
  callback_cookie_wrapper(callback_cookie_holder_ifc* cookie, std::shared_ptr<callback_data> data);
  ~callback_cookie_wrapper();
  callback_cookie_wrapper(const callback_cookie_wrapper&) = delete;
  callback_cookie_wrapper& operator=(const callback_cookie_wrapper&) = delete;

 private:
  callback_cookie_holder_ifc* cookie_;
  std::shared_ptr<callback_data> data_;
};

// Thrown when the main program does not export the registration connector.
class exit_callback_not_found_exception : public exceptions::error {
 public:
  using exceptions::error::error;
};

// Registers `callable` to run at host exit. Empty when the host refused (no store);
// exit_callback_not_found_exception when the host has no connector.
std::shared_ptr<callback_cookie_wrapper> register_host_exit_callback(unsigned priority,
                                                                     std::function<void()> callable,
                                                                     HMODULE module_base);

}  // namespace plx::storage
