#include "services/connector/task_channel.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/root/brand.h"
#include "platform/windows.h"
#include "services/connector/task_interface.h"
#include "system/processes/security/rpc_server_account.h"

namespace plx::services::connector {

namespace {

constexpr int kMostReopenings = 2;

// Owns one client context; freed locally once no thread holds it any more, so that a thread still calling
// through a context that another thread found stale never meets a freed handle.
struct held_context {
  explicit held_context(wire::task_context value) : value(value) {}
  held_context(const held_context&) = delete;
  held_context& operator=(const held_context&) = delete;
  ~held_context() { plx::platform::rpc::destroy_context(&value); }
  wire::task_context value;
};

RPC_BINDING_HANDLE g_binding = nullptr;
std::atomic<std::shared_ptr<held_context>> g_context;
std::mutex g_open_lock;

// A context the server does not know, and one whose connection is gone (its server ended: the call fails or
// finds nobody listening), are replaced; a stopped service then fails to open, as one never started does.
bool stale(unsigned long code) {
  return code == RPC_X_SS_CONTEXT_MISMATCH || code == RPC_X_SS_IN_NULL_CONTEXT || code == RPC_S_CALL_FAILED ||
         code == RPC_S_SERVER_UNAVAILABLE;
}

// Replaces `held` (null or stale) by a new context unless another thread already did; the context to use.
std::shared_ptr<held_context> reopen(const std::shared_ptr<held_context>& held, bool& answered_without_context) {
  std::lock_guard guard(g_open_lock);
  std::shared_ptr<held_context> current = g_context.load();
  if (current != held) return current;
  wire::task_context opened = nullptr;
  const unsigned long code = plx::platform::rpc_try_except([&] { opened = wire::TaskRpcOpenContext(g_binding); });
  if (code == 0 && !opened) {
    answered_without_context = true;
    return nullptr;
  }
  std::shared_ptr<held_context> fresh = code ? nullptr : std::make_shared<held_context>(opened);
  g_context.store(fresh);
  return fresh;
}

}  // namespace

RPC_STATUS CreateTaskBinding() {
  if (g_binding) return RPC_S_OK;
  const std::wstring endpoint = fmt::format(L"{}Task", plx::root::BrandPrefix());
  RPC_WSTR text = nullptr;
  RPC_STATUS status = RpcStringBindingComposeW(nullptr, const_cast<RPC_WSTR>(L"ncalrpc"), nullptr,
                                               const_cast<RPC_WSTR>(endpoint.c_str()), nullptr, &text);
  if (status != RPC_S_OK) return status;
  RPC_BINDING_HANDLE binding = nullptr;
  status = RpcBindingFromStringBindingW(text, &binding);
  RpcStringFreeW(&text);
  if (status != RPC_S_OK) return status;
  status = plx::systools::RequireLocalSystemServer(binding);
  if (status != RPC_S_OK) {
    RpcBindingFree(&binding);
    return status;
  }
  g_binding = binding;
  return RPC_S_OK;
}

void FreeTaskBinding() {
  if (g_binding) RpcBindingFree(&g_binding);
  g_binding = nullptr;
  // The context goes with the channel's last owner; a later binding opens its own.
  g_context.store(nullptr);
}

std::int32_t CallTaskStatus(const TaskStatusValues& values, const wchar_t* text) {
  std::shared_ptr<held_context> held = g_context.load();
  int reopenings = 0;
  for (;;) {
    if (held) {
      long result = 0;
      // Only an exception names a stale context: the service's own result is never taken for one.
      const unsigned long code = plx::platform::rpc_try_except([&] {
        result = wire::TaskRpcUpdateStatus(held->value, values.task_id, values.stage, values.stage_count,
                                           values.reserved, values.second_value, values.main_percent, values.finished,
                                           text);
      });
      if (code == 0) return static_cast<std::int32_t>(result);
      if (!stale(code) || reopenings == kMostReopenings) return static_cast<std::int32_t>(code);
      ++reopenings;
    }
    bool answered_without_context = false;
    held = reopen(held, answered_without_context);
    if (answered_without_context) return kTaskNoContext;
    if (!held) return kTaskOpenFailed;
  }
}

}  // namespace plx::services::connector
