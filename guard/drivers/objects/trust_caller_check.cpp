#include "guard/drivers/objects/trust_caller_check.h"

#include <cstring>

#include "platform/processes/processes.h"
#include "platform/processes/threads/stack_limits.h"

namespace plx::driver_bridge::detail {

std::uint64_t WidenAddress(const void* address) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(address)));
}

// The walk reads every word of the stack above its own frame, other frames' guard zones included.
[[gnu::noinline]] __attribute__((no_sanitize_address)) void TrustCallerCheck(void* record, void*, void*) {
  if (!record) return;
  auto* bytes = static_cast<std::uint8_t*>(record);
  std::uint64_t wanted = 0;
  std::memcpy(&wanted, bytes + 4, sizeof wanted);
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  // From the routine's own return-address slot up to the stack base.
  auto slot = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + sizeof(void*);
  for (; slot + sizeof(void*) <= high; slot += sizeof(void*)) {
    if (*reinterpret_cast<const std::uintptr_t*>(slot) != static_cast<std::uintptr_t>(wanted)) continue;
    const std::uint32_t tag = kCallerCheckAnswerTag;
    const std::uint64_t own = WidenAddress(reinterpret_cast<const void*>(&TrustCallerCheck));
    const std::uint32_t thread = GetCurrentThreadId();
    std::memcpy(bytes, &tag, sizeof tag);
    std::memcpy(bytes + 12, &own, sizeof own);
    std::memcpy(bytes + 20, &thread, sizeof thread);
    return;
  }
}

}  // namespace plx::driver_bridge::detail
