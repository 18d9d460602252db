#include "guard/crashguard/watcher/watcher_dumps.h"

#include <cwctype>
#include <exception>
#include <vector>

#include <fmt/xchar.h>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "platform/processes/process_diagnostics.h"
#include "platform/windows.h"
#include "products/identity/this_product.h"
#include "system/processes/processes.h"

namespace plx::crashguard::detail {

namespace {

log::LogSite Site(int line) { return CrashSite("7E1A93C4", line); }

constexpr const wchar_t* kConnectedCause = L"Cause: Process watcher, connected to previous dump";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

std::wstring FileName(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

struct GuardContext {
  ICrashGuardModule* module;
  const char* reason;
};

const char* ReasonOf(DWORD code) {
  switch (code) {
    case WatcherCode::Memory: return "excessive memory usage";
    case WatcherCode::Cpu: return "high CPU usage";
    case WatcherCode::Threads: return "excessive thread count";
    case WatcherCode::Handles: return "excessive handle count";
    default: return "deadlock suspected";
  }
}

}  // namespace

void WatcherDump(ICrashGuardModule& module, EXCEPTION_POINTERS* pointers, bool force_full_memory,
                 const std::string& reason) {
  const std::wstring cause = L"Cause: Process watcher, " + std::wstring(reason.begin(), reason.end());
  std::int32_t previous = 0;
  if (force_full_memory) previous = module.SetFullDumpFraction(1);
  DWORD result = module.WriteDumpWithDumper(pointers, nullptr, cause.c_str(), nullptr, 0, true);
  if (result != 0) {
    result = module.WriteDump(pointers, nullptr, cause.c_str(), 0, true);
    if (result != 0) log::Error(Site(__LINE__), "Process dump unsuccessful, error code {}", result);
  }
  if (force_full_memory) module.SetFullDumpFraction(previous);
}

void WatcherKernelDump(ICrashGuardModule& module) {
  DWORD result = 0;
  try {
    result = module.WriteKernelDump(nullptr, false);
  } catch (const std::exception& e) {
    log::Error(Site(__LINE__), "Kernel dump unsuccessful: {}", e.what());
    return;
  }
  if (result != 0 && result != 9) log::Error(Site(__LINE__), "Kernel dump unsuccessful, error code {}", result);
}

bool IsRelatedServiceName(const std::wstring& file_name) {
  const std::wstring name = Lower(file_name);
  std::wstring prefix = L"plx";
  try {
    prefix = branding::GetThisProduct().prefix;
  } catch (const std::exception&) {
    // Without a product identity only the engine server's name is known for certain.
  }
  return name == Lower(fmt::format(L"{}ToolsSvc.exe", prefix)) || name == L"plxengsrv.exe";
}

void DumpRelatedProcesses(ICrashGuardModule& module) {
  std::vector<DWORD> ids(512);
  for (;;) {
    DWORD bytes = 0;
    if (!K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes)) {
      log::Error(Site(__LINE__), "Unable to enumerate processes, error code {}", GetLastError());
      return;
    }
    const std::size_t count = bytes / sizeof(DWORD);
    if (count < ids.size()) {
      ids.resize(count);
      break;
    }
    ids.resize(count + 10);
  }
  const DWORD self = GetCurrentProcessId();
  for (const DWORD id : ids) {
    if (id == self) continue;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!process) continue;
    wchar_t path[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH + 1;
    const std::wstring image = QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : L"";
    DWORD parent = 0;
    try {
      parent = systools::GetParentProcessId(process);
    } catch (const std::exception&) {
    }
    CloseHandle(process);
    if (parent != self && !IsRelatedServiceName(FileName(image))) continue;
    if (module.WriteDumpWithDumper(nullptr, nullptr, kConnectedCause, nullptr, id, true) != 0) {
      const DWORD result = module.WriteDump(nullptr, nullptr, kConnectedCause, id, true);
      if (result != 0) log::Error(Site(__LINE__), "Connected process dump unsuccessful, error code {}", result);
    }
  }
}

void RaiseWatcherException(ICrashGuardModule& module, bool inside_product_service, DWORD code,
                           const ULONG_PTR* parameters, DWORD parameter_count, bool kernel_dump) {
  GuardContext context{&module, ReasonOf(code)};
  platform::raise_in_frame(
      code, 0, parameter_count, parameters,
      [](EXCEPTION_POINTERS* pointers, void* c) -> LONG {
        auto* g = static_cast<GuardContext*>(c);
        WatcherDump(*g->module, pointers, true, g->reason);
        return EXCEPTION_EXECUTE_HANDLER;
      },
      &context);
  if (inside_product_service) DumpRelatedProcesses(module);
  if (kernel_dump) WatcherKernelDump(module);
}

}  // namespace plx::crashguard::detail
