#include "guard/crashguard/hooks/exit_signal.h"

#include <atomic>
#include <cstdlib>
#include <cwctype>

#include "platform/windows.h"

namespace plx::crashguard {

namespace {

constexpr const wchar_t* kVariable = L"PLX_CRASH_SIGNAL_EVENT";
std::atomic<HANDLE> g_event{nullptr};

void OnExit() {
  const HANDLE event = g_event.load();
  if (!event) return;
  SetEvent(event);
  for (;;) Sleep(INFINITE);
}

}  // namespace

std::optional<HANDLE> ParseSignalEvent(const std::wstring& value) {
  if (value.size() != 10 || value[0] != L'0' || (value[1] != L'x' && value[1] != L'X')) return std::nullopt;
  std::uintptr_t handle = 0;
  for (std::size_t i = 2; i < value.size(); ++i) {
    const wchar_t c = value[i];
    if (!std::iswxdigit(c)) return std::nullopt;
    handle = handle * 16 + static_cast<std::uintptr_t>(std::iswdigit(c) ? c - L'0' : std::towlower(c) - L'a' + 10);
  }
  return reinterpret_cast<HANDLE>(handle);
}

void RegisterExitSignalHook() {
  static const bool registered = [] {
    wchar_t buffer[16] = {};
    const DWORD length = GetEnvironmentVariableW(kVariable, buffer, 16);
    if (length > 0) {
      SetEnvironmentVariableW(kVariable, nullptr);
      if (const std::optional<HANDLE> event = ParseSignalEvent(std::wstring(buffer, length < 16 ? length : 0))) {
        g_event = *event;
      }
    }
    std::atexit(&OnExit);
    return true;
  }();
  (void)registered;
}

}  // namespace plx::crashguard
