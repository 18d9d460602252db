#include "settings/product/service/service_binding.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/lifetime/exit_actions.h"
#include "framework/exceptions/exceptions.h"
#include "framework/exceptions/structured_exception.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "settings/product/service/client_shutdown.h"
#include "system/processes/security/rpc_server_account.h"

namespace plx::projects::settings_av::rpc {

namespace {

constexpr DWORD k_shutdown_in_progress = 1115;
constexpr std::int32_t k_status_stored = 0;
constexpr std::int32_t k_status_default = 3567;
constexpr std::int32_t k_fail = static_cast<std::int32_t>(0x80004005);
// Below the modules: the settings module gives its clients' references back before the binding goes.
constexpr unsigned k_exit_longevity = 100;

// A context handle shared by the calls that read it; the last of them destroys its client side.
struct context_slot {
  explicit context_slot(client::context opened) : handle(opened) {}
  ~context_slot() { platform::rpc::destroy_context(&handle); }
  context_slot(const context_slot&) = delete;
  context_slot& operator=(const context_slot&) = delete;
  client::context handle;
};
using shared_context = std::shared_ptr<context_slot>;

std::mutex g_lock;  // the binding lock
std::atomic<std::int32_t> g_users{0};
handle_t g_binding = nullptr;  // guarded by g_lock
std::atomic<shared_context> g_context;
std::once_flag g_exit_registered;

// Runs a stub under the structured-exception translator: 0 when it returned, else the code it raised.
template <class Stub>
unsigned Guarded(Stub&& stub) {
  const exceptions::ScopedSeTranslator translator;
  try {
    stub();
    return 0;
  } catch (const exceptions::structured_exception& e) {
    return e.code();
  }
}

// The service's binding, or null. It asks mutual authentication with LocalSystem's SID; a binding that could
// not ask it is not made at all.
handle_t MakeBinding(const std::wstring& endpoint) {
  RPC_WSTR text = nullptr;
  if (RpcStringBindingComposeW(nullptr, const_cast<wchar_t*>(L"ncalrpc"), nullptr,
                               const_cast<wchar_t*>(endpoint.c_str()), nullptr, &text) != RPC_S_OK) {
    return nullptr;
  }
  handle_t binding = nullptr;
  const RPC_STATUS made = RpcBindingFromStringBindingW(text, &binding);
  RpcStringFreeW(&text);
  if (made != RPC_S_OK) return nullptr;
  if (systools::RequireLocalSystemServer(binding) != RPC_S_OK) {
    RpcBindingFree(&binding);
    return nullptr;
  }
  return binding;
}

void RegisterExitAction() {
  std::call_once(g_exit_registered, [] {
    lifetime::impl::at_exit_actions::register_action(lifetime::create_at_exit_action_node(k_exit_longevity, [] {
      SetClientShutDown();
      ReleaseServiceBinding(true);
    }));
  });
}

}  // namespace

const std::wstring& ServiceEndpointName() {
  static const std::wstring name = branding::GetThisProduct().prefix + L"Pxsm";
  return name;
}

bool AcquireServiceBinding() {
  if (IsClientShutDown()) return false;
  const std::wstring* endpoint = nullptr;
  try {
    endpoint = &ServiceEndpointName();
    RegisterExitAction();
  } catch (const std::exception&) {  // the product's identity could not be read
    return false;
  }
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_users.load() < 0) return false;
  if (g_users.fetch_add(1) + 1 > 1) return true;
  g_binding = MakeBinding(*endpoint);
  return g_binding != nullptr;
}

bool ReleaseServiceBinding(bool force) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (force) {
    g_users.store(0);
  } else {
    if (g_users.load() <= 0) return false;
    if (g_users.fetch_sub(1) - 1 > 0) return true;
  }
  if (g_binding) RpcBindingFree(&g_binding);
  const shared_context context = g_context.exchange(nullptr);
  if (!context) return true;
  // Told or not, the client side goes with the last call that still reads the handle.
  return Guarded([&] { client::CloseContext(context->handle); }) == 0;
}

namespace detail {

std::int32_t CallWithContext(procedure_fn call, void* procedure) {
  if (IsClientShutDown()) {
    SetLastError(k_shutdown_in_progress);
    return k_call_failed;
  }
  shared_context copy = g_context.load();
  bool reopened = false;
  for (;;) {
    if (copy) {
      std::int32_t result = 0;
      const unsigned code = Guarded([&] { result = call(procedure, copy->handle); });
      if (code == 0) return result;
      const bool stale = code == static_cast<unsigned>(RPC_X_SS_CONTEXT_MISMATCH) ||
                         code == static_cast<unsigned>(RPC_X_SS_IN_NULL_CONTEXT);
      // One reopening per call: a service that refuses every handle it gives ends the call.
      if (!stale || reopened) {
        SetLastError(code);
        return k_call_failed;
      }
      reopened = true;
    }
    {
      std::lock_guard<std::mutex> guard(g_lock);
      const shared_context current = g_context.load();
      if (current == copy) {
        client::context opened = nullptr;
        const handle_t binding = g_binding;
        const unsigned code = Guarded([&] { opened = client::OpenContext(binding); });
        if (!opened) {
          g_context.store(nullptr);
          if (code == 0) {
            SetLastError(static_cast<DWORD>(k_no_context));
            return k_no_context;
          }
          SetLastError(static_cast<DWORD>(k_context_unavailable));
          return k_call_failed;
        }
        try {
          copy = std::make_shared<context_slot>(opened);
        } catch (const std::bad_alloc&) {
          platform::rpc::destroy_context(&opened);
          SetLastError(ERROR_NOT_ENOUGH_MEMORY);
          return k_call_failed;
        }
        g_context.store(copy);
      } else {
        copy = current;
      }
    }
    if (!copy) {
      SetLastError(static_cast<DWORD>(k_context_unavailable));
      return k_call_failed;
    }
  }
}

}  // namespace detail

std::int32_t FetchStringWithDefault(std::int32_t store, const std::wstring& location, const std::wstring& section,
                                    const wchar_t* key, std::wstring& text, std::int32_t& status) {
  status = k_fail;
  wchar_t* returned = nullptr;
  const std::int32_t result = CallWithContext([&](client::context handle) {
    return client::GetStringWithDefault(handle, store, location.c_str(), section.c_str(), key, &returned,
                                        text.c_str(), &status);
  });
  // Freed on every path: the text may have come with a failing status.
  const std::unique_ptr<wchar_t, decltype(&std::free)> owned(returned, &std::free);
  if ((status == k_status_stored || status == k_status_default) && owned) text = owned.get();
  return result;
}

}  // namespace plx::projects::settings_av::rpc
