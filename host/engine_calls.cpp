#include "host/engine_calls.h"

#include <string>

#include "base/log/front_end.h"
#include "base/log/module/thread_context.h"
#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "host/host_log_site.h"
#include "host/self_defense_trust.h"
#include "platform/base/errors.h"
#include "platform/modules/modules.h"
#include "platform/processes/processes.h"
#include "platform/network/wininet.h"
#include "system/processes/modules/module_paths.h"

namespace plx::dolbrack {

namespace {

log::LogSite Site(int line) { return HostSite("7A41D9C3", line); }

// What the Windows loader ends a program with whose imported library or entry point is missing.
constexpr std::int32_t k_dll_not_found = static_cast<std::int32_t>(0xC0000135);
constexpr std::int32_t k_entry_point_not_found = static_cast<std::int32_t>(0xC0000139);

using EntryPoint = std::int32_t (*)();
using RunEntryPoint = std::int32_t (*)(LPCWSTR);

// The exported function, or null.
template <class Function>
Function EntryPointAt(HMODULE module, LPCSTR name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

void MakeDpiAware() {
  const HMODULE user32 = GetModuleHandleW(L"user32");
  if (!user32) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetModuleHandleW ({})",
                            "user32");
  }
  using SetProcessDpiAwareFunction = BOOL(WINAPI*)();
  const auto set_aware = EntryPointAt<SetProcessDpiAwareFunction>(user32, "SetProcessDPIAware");
  if (!set_aware) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            "SetProcessDPIAware");
  }
  set_aware();
}

// Loaded for the rest of the process, as a program's imported library is.
struct Engine {
  HMODULE module = nullptr;
  EntryPoint init = nullptr;
  RunEntryPoint run = nullptr;
  EntryPoint cleanup = nullptr;
};

// Empty `module` when the engine cannot be loaded; null entry points when one is missing.
Engine LoadEngine() {
  Engine engine;
  const std::wstring path = systools::GetModuleDirectory(nullptr) + L"\\Mervik.dll";
  engine.module = LoadLibraryW(path.c_str());
  if (!engine.module) {
    log::Error(Site(__LINE__), L"Cannot load '{}', error {}", path, GetLastError());
    return engine;
  }
  const HMODULE module = engine.module;
  engine.init = EntryPointAt<EntryPoint>(module, "MervikInit");
  engine.run = EntryPointAt<RunEntryPoint>(module, MAKEINTRESOURCEA(29));
  engine.cleanup = EntryPointAt<EntryPoint>(module, "MervikCleanup");
  if (!engine.init || !engine.run || !engine.cleanup) {
    log::Error(Site(__LINE__), L"'{}' lacks an entry point of the engine", path);
  }
  return engine;
}

bool IsOnline() {
  DWORD flags = 0;
  return InternetGetConnectedState(&flags, 0) != FALSE;
}

}  // namespace

bool IsAcceptedEngineCode(std::int32_t code) {
  return code == 0 || code == 0xA003 || code == 0xA005 || code == 0xA104;
}

std::int32_t RunSetupEngine() {
  if (environment::os_version::is_vista_or_later()) MakeDpiAware();
  EnsureSelfDefenseTrust();

  const Engine engine = LoadEngine();
  if (!engine.module) return k_dll_not_found;
  if (!engine.init || !engine.run || !engine.cleanup) return k_entry_point_not_found;

  const std::int32_t initialised = engine.init();
  if (!IsAcceptedEngineCode(initialised)) {
    log::Error(Site(__LINE__), "Cannot initialize Mervik, return code {}", initialised);
    return initialised;
  }
  std::int32_t result = engine.run(GetCommandLineW());
  if (!IsAcceptedEngineCode(result)) {
    const log::context::ScopedContext context("ctx");
    if (IsOnline()) {
      log::Error(Site(__LINE__), "Error returned by Mervik, return code {}", result);
    } else {
      log::Warning(Site(__LINE__), "Error returned by Mervik, return code {}", result);
    }
  }
  const std::int32_t cleaned = engine.cleanup();
  if (!IsAcceptedEngineCode(cleaned)) {
    log::Error(Site(__LINE__), "Error in Mervik cleanup, return code {}", cleaned);
    result = cleaned;
  }
  return result;
}

}  // namespace plx::dolbrack
