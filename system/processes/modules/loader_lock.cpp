// The loader-lock table, its static initialiser and the cookie.
#include "system/processes/modules/loader_lock.h"

#include <atomic>
#include <utility>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/base/native.h"

namespace plx::systools {

namespace {

LoaderLockFunctions g_functions;
std::atomic<bool> g_loaded{false};

template <class Function>
void look_up(HMODULE module, const char* name, Function& target) {
  FARPROC address = GetProcAddress(module, name);
  if (!address) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            name);
  }
  target = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

// Runs when the module that holds this library loads.
const bool k_loaded_at_load = [] {
  const bool loaded = LoadLoaderLockFunctionsAtModuleLoad(GetModuleHandleW(L"ntdll.dll"));
  g_loaded = loaded;
  return loaded;
}();

}  // namespace

const LoaderLockFunctions& GetLoaderLockFunctions() { return g_functions; }

bool AreLoaderLockFunctionsLoaded() {
  (void)k_loaded_at_load;
  return g_loaded;
}

bool LoadLoaderLockFunctions() { return LoadLoaderLockFunctions(GetModuleHandleW(L"ntdll.dll")); }

bool LoadLoaderLockFunctions(HMODULE module) {
  LoaderLockFunctions found;
  look_up(module, "LdrLockLoaderLock", found.LdrLockLoaderLock);
  look_up(module, "LdrUnlockLoaderLock", found.LdrUnlockLoaderLock);
  look_up(module, "RtlIsCriticalSectionLockedByThread", found.RtlIsCriticalSectionLockedByThread);
  look_up(module, "RtlGetCurrentPeb", found.RtlGetCurrentPeb);
  look_up(module, "RtlDllShutdownInProgress", found.RtlDllShutdownInProgress);
  g_functions = found;
  return found.LdrLockLoaderLock && found.LdrUnlockLoaderLock && found.RtlIsCriticalSectionLockedByThread &&
         found.RtlGetCurrentPeb;
}

bool LoadLoaderLockFunctionsAtModuleLoad(HMODULE module) noexcept {
  try {
    return module && LoadLoaderLockFunctions(module);
  } catch (...) {
    return false;
  }
}

LoaderLockCookie::~LoaderLockCookie() {
  try {
    Release();
  } catch (...) {
  }
}

LoaderLockCookie::LoaderLockCookie(LoaderLockCookie&& other) noexcept : cookie_(std::exchange(other.cookie_, 0)) {}

LoaderLockCookie& LoaderLockCookie::operator=(LoaderLockCookie&& other) noexcept {
  if (this != &other) {
    try {
      Release();
    } catch (...) {
    }
    cookie_ = std::exchange(other.cookie_, 0);
  }
  return *this;
}

ULONG_PTR* LoaderLockCookie::Receive() {
  Release();
  return &cookie_;
}

void LoaderLockCookie::Release() {
  const ULONG_PTR cookie = std::exchange(cookie_, 0);
  if (cookie == 0) return;
  // A cookie comes from the table's LdrLockLoaderLock, so the table has its unlock.
  const NTSTATUS status =
      g_functions.LdrUnlockLoaderLock ? g_functions.LdrUnlockLoaderLock(0, cookie) : STATUS_ENTRYPOINT_NOT_FOUND;
  if (status != STATUS_SUCCESS) throw exceptions::error(static_cast<int>(status), "LdrUnlockLoaderLock");
}

}  // namespace plx::systools
