// Whether the system is ending the process (RtlDllShutdownInProgress), looked up once by name.
#include <atomic>

#include "base/lifetime/exit_actions.h"
#include "platform/modules/modules.h"

namespace plx::lifetime::impl {
namespace {

using shutdown_query = BOOLEAN(WINAPI*)();

constinit std::atomic<shutdown_query> query{nullptr};
constinit std::atomic<bool> looked_up{false};

}  // namespace

bool is_dll_shutdown_in_progress() {
  if (!looked_up.load(std::memory_order_acquire)) {
    if (HMODULE ntdll = GetModuleHandleW(L"ntdll.dll")) {
      query.store(reinterpret_cast<shutdown_query>(
          reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "RtlDllShutdownInProgress"))));
    }
    looked_up.store(true, std::memory_order_release);
  }
  const shutdown_query q = query.load();
  return q && q() != 0;
}

}  // namespace plx::lifetime::impl
