// Process handles, parents and image paths.
#include <atomic>
#include <memory>

#include "base/files/paths/path_names.h"
#include "base/files/paths/volume_paths.h"
#include "base/environment/os_version.h"
#include "framework/exceptions/exceptions.h"
#include "platform/modules/modules.h"
#include "platform/base/native.h"
#include "system/processes/processes.h"

namespace plx::systools {

namespace {

using query_information = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

std::atomic<query_information> g_query{nullptr};

query_information query_entry() {
  if (query_information q = g_query.load()) return q;
  HMODULE ntdll = GetModuleHandleW(L"ntdll");
  if (!ntdll) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetModuleHandleW ({})",
                            "ntdll");
  }
  auto q = reinterpret_cast<query_information>(
      reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "NtQueryInformationProcess")));
  if (!q) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "GetProcAddress ({})",
                            "NtQueryInformationProcess");
  }
  g_query.store(q);
  return q;
}

const wchar_t* pseudo_name(DWORD pid) {
  if (pid == 0) return L"System Idle Process";
  if (pid == 4) return L"System";
  return nullptr;
}

}  // namespace

process_handle OpenProcessHandle(DWORD pid, DWORD access) {
  process_handle process(OpenProcess(access, FALSE, pid));
  if (!process) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to get handle for pid: {}!", pid);
  }
  return process;
}

DWORD GetParentProcessId(HANDLE process) {
  PROCESS_BASIC_INFORMATION info{};
  const NTSTATUS status = query_entry()(process, ProcessBasicInformation, &info, sizeof(info), nullptr);
  if (status < 0) throw exceptions::error(static_cast<int>(status), "Unable to retrieve basic process information!");
  return static_cast<DWORD>(info.InheritedFromUniqueProcessId);
}

process_handle OpenParentProcess(HANDLE process) { return OpenProcessHandle(GetParentProcessId(process), MAXIMUM_ALLOWED); }

std::wstring GetProcessImageNtPath(DWORD pid, bool* pseudo) {
  if (pseudo) *pseudo = true;
  if (const wchar_t* name = pseudo_name(pid)) return name;
  static const DWORD access =
      environment::os_version::is_vista_or_later(0) ? PROCESS_QUERY_LIMITED_INFORMATION : PROCESS_QUERY_INFORMATION;
  process_handle process(OpenProcess(access, FALSE, pid));
  if (!process) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()), "Unable to open process {}!",
                            pid);
  }
  constexpr DWORD k_characters = 0x8000;
  std::unique_ptr<wchar_t[]> buffer(new wchar_t[k_characters]);
  const DWORD length = K32GetProcessImageFileNameW(process.get(), buffer.get(), k_characters);
  if (length == 0) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to get image path of process {}!", pid);
  }
  if (pseudo) *pseudo = false;
  return std::wstring(buffer.get(), length);
}

std::wstring GetProcessImageName(DWORD pid) {
  if (const wchar_t* name = pseudo_name(pid)) return name;
  return files::get_file_name(GetProcessImageNtPath(pid));
}

std::wstring GetProcessImagePath(DWORD pid) {
  if (const wchar_t* name = pseudo_name(pid)) return name;
  return files::nt_path_to_dos_path(GetProcessImageNtPath(pid));
}

bool IsParentImageDifferent(DWORD pid) {
  DWORD parent = 0;
  {
    process_handle process = OpenProcessHandle(pid, MAXIMUM_ALLOWED);
    parent = GetParentProcessId(process.get());
  }
  return GetProcessImageName(parent) != GetProcessImageName(pid);
}

}  // namespace plx::systools
