#include "base/storage/host_exit_callbacks.h"

#include <utility>

#include "platform/base/errors.h"
#include "platform/modules/modules.h"

namespace plx::storage {

namespace {

using register_connector = callback_cookie_holder_ifc* (*)(void (*callback)(void*), void* data, HINSTANCE module,
                                                           unsigned priority);

// Called by the host at its exit, while the registering module is pinned.
void run_callback_data(void* data) { static_cast<callback_data*>(data)->callable(); }

}  // namespace

callback_cookie_wrapper::callback_cookie_wrapper(callback_cookie_holder_ifc* cookie,
                                                 std::shared_ptr<callback_data> data)
    : cookie_(cookie), data_(std::move(data)) {}

// The host's registration goes first: once released, the host can no longer call into data_.
callback_cookie_wrapper::~callback_cookie_wrapper() {
  if (cookie_) cookie_->release();
}

std::shared_ptr<callback_cookie_wrapper> register_host_exit_callback(unsigned priority, std::function<void()> callable,
                                                                     HMODULE module_base) {
  auto data = std::make_shared<callback_data>(callback_data{std::move(callable)});
  const auto connector = reinterpret_cast<register_connector>(
      reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(nullptr), "onexit_register_connector_dorad_2")));
  if (!connector) {
    throw exit_callback_not_found_exception(static_cast<int>(GetLastError()),
                                            "onexit_register_connector_dorad_2 export not found");
  }
  callback_cookie_holder_ifc* cookie = connector(&run_callback_data, data.get(), module_base, priority);
  if (!cookie) return {};
  try {
    return std::make_shared<callback_cookie_wrapper>(cookie, std::move(data));
  } catch (...) {
    cookie->release();  // the host must not call into data that is about to go
    throw;
  }
}

}  // namespace plx::storage
