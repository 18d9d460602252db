// The system modules' pseudo handles, names and export tables.
#include "platform/modules/detail/system_modules.h"

#include <atomic>
#include <cstring>

#include "platform/files/file_redirection.h"
#include "platform/modules/loader_lock.h"
#include "platform/machine/machine.h"
#include "platform/base/native.h"
#include "platform/network/network.h"
#include "platform/processes/processes.h"
#include "platform/registry/registry.h"
#include "platform/services/restart_manager.h"
#include "platform/machine/system_info/system_info.h"
#include "platform/processes/threads/threads.h"
#include "platform/base/wide.h"
#include "platform/gui/desktops/window_session.h"
#include "platform/gui/display/display_settings.h"
#include "platform/gui/desktops/windows_desktop.h"
#include "platform/gui/desktops/dwm_attributes.h"
#include "platform/gui/messages/window_messages.h"
#include "platform/crypto/crypto_chains.h"
#include "platform/crypto/crypto_stores.h"
#include "platform/crypto/crypto_timestamps.h"
#include "platform/network/winhttp/winhttp.h"
#include "platform/network/wininet.h"
#include "platform/network/iphlpapi.h"
#include "platform/processes/dbghelp.h"
#include "platform/processes/debug_control.h"
#include "platform/processes/debug_output.h"
#include "platform/processes/process_diagnostics.h"
#include "platform/processes/unhandled_filter.h"

namespace plx::platform::detail {

namespace {

bool always(const machine_profile&) { return true; }
bool from_version_6_0(const machine_profile& p) { return p.major_version >= 6; }
bool from_version_5_1(const machine_profile& p) {
  return p.major_version > 5 || (p.major_version == 5 && p.minor_version >= 1);
}

// A module's handle is the address of its stand-in image: unique in the process, and aligned so that it never
// carries the low bits of a data-file handle. A module loaded on demand is found by name only once LoadLibrary
// has loaded it in this process, and only on the versions of Windows that have it.
struct alignas(64) module_image {
  const wchar_t* file_name;
  bool on_demand;
  bool (*present)(const machine_profile&);
};
const module_image k_ntdll{L"ntdll.dll", false, always};
const module_image k_kernel32{L"kernel32.dll", false, always};
const module_image k_user32{L"user32.dll", false, always};
const module_image k_rstrtmgr{L"RstrtMgr.dll", true, from_version_6_0};
const module_image k_ws2_32{L"ws2_32.dll", false, always};
const module_image k_dnsapi{L"Dnsapi.dll", false, always};
const module_image k_winhttp{L"winhttp.dll", false, always};
const module_image k_crypt32{L"crypt32.dll", false, always};
const module_image k_wininet{L"Wininet.dll", false, always};
const module_image k_dbghelp{L"dbghelp.dll", false, always};
const module_image k_iphlpapi{L"Iphlpapi.dll", false, always};
const module_image k_comdlg32{L"comdlg32.dll", false, always};
const module_image k_dwmapi{L"dwmapi.dll", false, always};
const module_image* const k_modules[] = {&k_ntdll,   &k_kernel32, &k_user32,   &k_rstrtmgr, &k_ws2_32,
                                         &k_dnsapi,  &k_winhttp,  &k_crypt32,  &k_wininet,  &k_dbghelp,
                                         &k_iphlpapi, &k_comdlg32, &k_dwmapi};

std::atomic<bool> g_rstrtmgr_loaded{false};

const bool k_registered = [] {
  register_detach_hook([] { g_rstrtmgr_loaded = false; });
  return true;
}();

bool findable(const module_image& m, bool load) {
  (void)k_registered;
  if (!m.on_demand) return true;
  if (!m.present(current_machine().profile())) return false;
  if (load) g_rstrtmgr_loaded = true;
  return g_rstrtmgr_loaded;
}

HMODULE handle_of(const module_image& m) { return reinterpret_cast<HMODULE>(const_cast<module_image*>(&m)); }

const module_image* image_of(HMODULE module) {
  for (const module_image* m : k_modules) {
    if (handle_of(*m) == module) return m;
  }
  return nullptr;
}

bool wow64_only(const machine_profile& p) { return p.is_wow64(); }
bool from_build_10586(const machine_profile& p) {
  return p.major_version > 10 || (p.major_version == 10 && p.build_number >= 10586);
}
bool from_build_14393(const machine_profile& p) {
  return p.major_version > 10 || (p.major_version == 10 && p.build_number >= 14393);
}
bool from_version_5_0(const machine_profile& p) { return p.major_version >= 5; }
bool from_version_6_1(const machine_profile& p) {
  return p.major_version > 6 || (p.major_version == 6 && p.minor_version >= 1);
}
bool from_version_6_2(const machine_profile& p) {
  return p.major_version > 6 || (p.major_version == 6 && p.minor_version >= 2);
}

struct entry {
  const module_image* module;
  const char* name;
  const void* address;
  bool (*present)(const machine_profile&);
};

template <typename F>
const void* address_of(F* function) {
  return reinterpret_cast<const void*>(function);
}

const entry k_exports[] = {
    {&k_ntdll, "RtlNtStatusToDosError", address_of(&RtlNtStatusToDosError), always},
    {&k_ntdll, "RtlDllShutdownInProgress", address_of(&RtlDllShutdownInProgress), always},
    {&k_ntdll, "LdrLockLoaderLock", address_of(&LdrLockLoaderLock), always},
    {&k_ntdll, "LdrUnlockLoaderLock", address_of(&LdrUnlockLoaderLock), always},
    {&k_ntdll, "RtlIsCriticalSectionLockedByThread", address_of(&RtlIsCriticalSectionLockedByThread), always},
    {&k_ntdll, "RtlGetCurrentPeb", address_of(&RtlGetCurrentPeb), always},
    {&k_ntdll, "NtSystemDebugControl", address_of(&NtSystemDebugControl), always},
    {&k_ntdll, "RtlGetVersion", address_of(&RtlGetVersion), always},
    {&k_ntdll, "RtlPcToFileHeader", address_of(&RtlPcToFileHeader), always},
    {&k_ntdll, "NtQueryInformationProcess", address_of(&NtQueryInformationProcess), always},
    {&k_ntdll, "NtQueryObject", address_of(&NtQueryObject), always},
    {&k_ntdll, "RtlGetNtGlobalFlags", address_of(&RtlGetNtGlobalFlags), always},
    {&k_ntdll, "NtCreateWorkerFactory", address_of(&NtCreateWorkerFactory), always},
    {&k_ntdll, "NtDeleteKey", address_of(&NtDeleteKey), always},
    {&k_ntdll, "NtOpenFile", address_of(&NtOpenFile), always},
    {&k_ntdll, "NtQueryInformationFile", address_of(&NtQueryInformationFile), always},
    {&k_ntdll, "NtSetInformationFile", address_of(&NtSetInformationFile), always},
    {&k_ntdll, "NtDeviceIoControlFile", address_of(&NtDeviceIoControlFile), always},
    {&k_ntdll, "RtlInitUnicodeString", address_of(&RtlInitUnicodeString), always},
    {&k_ntdll, "NtOpenMutant", address_of(&NtOpenMutant), always},
    {&k_ntdll, "NtReleaseMutant", address_of(&NtReleaseMutant), always},
    {&k_ntdll, "NtWaitForSingleObject", address_of(&NtWaitForSingleObject), always},
    {&k_ntdll, "NtClose", address_of(&NtClose), always},
    {&k_ntdll, "NtWow64QueryInformationProcess64", address_of(&NtWow64QueryInformationProcess64), wow64_only},
    {&k_ntdll, "NtWow64ReadVirtualMemory64", address_of(&NtWow64ReadVirtualMemory64), wow64_only},
    {&k_ntdll, "NtWow64GetNativeSystemInformation", address_of(&NtWow64GetNativeSystemInformation), wow64_only},
    {&k_kernel32, "IsWow64Process", address_of(&IsWow64Process), always},
    {&k_kernel32, "SetUnhandledExceptionFilter", address_of(&SetUnhandledExceptionFilter), always},
    {&k_kernel32, "IsDebuggerPresent", address_of(&IsDebuggerPresent), always},
    {&k_kernel32, "IsWow64Process2", address_of(&IsWow64Process2), from_build_10586},
    {&k_kernel32, "GetNativeSystemInfo", address_of(&GetNativeSystemInfo), always},
    {&k_kernel32, "GetLogicalProcessorInformationEx", address_of(&GetLogicalProcessorInformationEx),
     from_version_6_1},
    {&k_kernel32, "Wow64EnableWow64FsRedirection", address_of(&Wow64EnableWow64FsRedirection), always},
    {&k_kernel32, "Wow64DisableWow64FsRedirection", address_of(&Wow64DisableWow64FsRedirection), always},
    {&k_kernel32, "Wow64RevertWow64FsRedirection", address_of(&Wow64RevertWow64FsRedirection), always},
    {&k_kernel32, "ReadProcessMemory", address_of(&ReadProcessMemory), always},
    {&k_kernel32, "GetProductInfo", address_of(&GetProductInfo), from_version_6_0},
    {&k_kernel32, "GetSystemFirmwareTable", address_of(&GetSystemFirmwareTable), from_version_6_0},
    {&k_kernel32, "SetThreadDescription", address_of(&SetThreadDescription), from_build_14393},
    {&k_kernel32, "GetThreadDescription", address_of(&GetThreadDescription), from_build_14393},
    {&k_rstrtmgr, "RmStartSession", address_of(&RmStartSession), always},
    {&k_rstrtmgr, "RmEndSession", address_of(&RmEndSession), always},
    {&k_rstrtmgr, "RmRegisterResources", address_of(&RmRegisterResources), always},
    {&k_rstrtmgr, "RmGetList", address_of(&RmGetList), always},
    {&k_user32, "MonitorFromWindow", address_of(&MonitorFromWindow), from_version_5_0},
    {&k_user32, "GetMonitorInfoW", address_of(&GetMonitorInfoW), from_version_5_0},
    {&k_user32, "MonitorFromRect", address_of(&MonitorFromRect), from_version_5_0},
    {&k_user32, "MonitorFromPoint", address_of(&MonitorFromPoint), from_version_5_0},
    {&k_user32, "SystemParametersInfoW", address_of(&SystemParametersInfoW), always},
    {&k_user32, "GetDpiForSystem", address_of(&GetDpiForSystem), from_build_14393},
    {&k_user32, "SetProcessDPIAware", address_of(&SetProcessDPIAware), from_version_6_0},
    {&k_user32, "IsProcessDPIAware", address_of(&IsProcessDPIAware), from_version_6_0},
    {&k_user32, "ShutdownBlockReasonCreate", address_of(&ShutdownBlockReasonCreate), from_version_6_0},
    {&k_user32, "ShutdownBlockReasonDestroy", address_of(&ShutdownBlockReasonDestroy), from_version_6_0},
    {&k_user32, "ChangeWindowMessageFilterEx", address_of(&ChangeWindowMessageFilterEx), from_version_6_1},
    {&k_dwmapi, "DwmSetWindowAttribute", address_of(&DwmSetWindowAttribute), from_version_6_0},
    {&k_dwmapi, "DwmGetWindowAttribute", address_of(&DwmGetWindowAttribute), from_version_6_0},
    {&k_ws2_32, "WSAStartup", address_of(&WSAStartup), always},
    {&k_ws2_32, "WSACleanup", address_of(&WSACleanup), always},
    {&k_ws2_32, "WSAGetLastError", address_of(&WSAGetLastError), always},
    {&k_ws2_32, "inet_ntop", address_of(&inet_ntop), from_version_6_0},
    {&k_ws2_32, "inet_pton", address_of(&inet_pton), from_version_6_0},
    {&k_ws2_32, "InetNtopW", address_of(&InetNtopW), from_version_6_0},
    {&k_ws2_32, "WSAAddressToStringA", address_of(&WSAAddressToStringA), always},
    {&k_ws2_32, "WSAAddressToStringW", address_of(&WSAAddressToStringW), always},
    {&k_ws2_32, "WSAStringToAddressA", address_of(&WSAStringToAddressA), always},
    {&k_ws2_32, "GetAddrInfoW", address_of(&GetAddrInfoW), always},
    {&k_ws2_32, "FreeAddrInfoW", address_of(&FreeAddrInfoW), always},
    {&k_ws2_32, "socket", address_of(&socket), always},
    {&k_ws2_32, "connect", address_of(&connect), always},
    {&k_ws2_32, "sendto", address_of(&sendto), always},
    {&k_ws2_32, "recvfrom", address_of(&recvfrom), always},
    {&k_ws2_32, "select", address_of(&plx_winsock_select), always},
    {&k_ws2_32, "closesocket", address_of(&closesocket), always},
    {&k_ws2_32, "WSAEnumProtocolsW", address_of(&WSAEnumProtocolsW), always},
    {&k_ws2_32, "WSASocketW", address_of(&WSASocketW), always},
    {&k_ws2_32, "getsockopt", address_of(&getsockopt), always},
    {&k_ws2_32, "setsockopt", address_of(&setsockopt), always},
    {&k_ws2_32, "shutdown", address_of(&shutdown), always},
    {&k_ws2_32, "bind", address_of(&bind), always},
    {&k_ws2_32, "listen", address_of(&listen), always},
    {&k_ws2_32, "WSAAccept", address_of(&WSAAccept), always},
    {&k_ws2_32, "send", address_of(&send), always},
    {&k_ws2_32, "recv", address_of(&recv), always},
    {&k_ws2_32, "htons", address_of(&htons), always},
    {&k_ws2_32, "ntohs", address_of(&ntohs), always},
    {&k_ws2_32, "htonl", address_of(&htonl), always},
    {&k_ws2_32, "gethostbyname", address_of(&gethostbyname), always},
    {&k_ws2_32, "gethostbyaddr", address_of(&gethostbyaddr), always},
    {&k_ws2_32, "getservbyname", address_of(&getservbyname), always},
    {&k_ws2_32, "getservbyport", address_of(&getservbyport), always},
    {&k_ws2_32, "getpeername", address_of(&getpeername), always},
    {&k_ws2_32, "getsockname", address_of(&getsockname), always},
    {&k_ws2_32, "gethostname", address_of(static_cast<int(WINAPI*)(char*, int)>(&gethostname)), always},
    {&k_ws2_32, "ioctlsocket", address_of(&ioctlsocket), always},
    {&k_ws2_32, "WSAStringToAddressW", address_of(&WSAStringToAddressW), always},
    {&k_ws2_32, "getaddrinfo", address_of(&getaddrinfo), from_version_5_1},
    {&k_ws2_32, "freeaddrinfo", address_of(&freeaddrinfo), from_version_5_1},
    {&k_ws2_32, "getnameinfo", address_of(&getnameinfo), from_version_5_1},
    {&k_iphlpapi, "GetIpNetTable", address_of(&GetIpNetTable), always},
    {&k_iphlpapi, "SendARP", address_of(&SendARP), always},
    {&k_dnsapi, "DnsQueryEx", address_of(&DnsQueryEx), from_version_6_2},
    {&k_dnsapi, "DnsCancelQuery", address_of(&DnsCancelQuery), from_version_6_2},
    {&k_dnsapi, "DnsQuery_W", address_of(&DnsQuery_W), always},
    {&k_dnsapi, "DnsQuery_A", address_of(&DnsQuery_A), always},
    {&k_dnsapi, "DnsRecordListFree", address_of(&DnsRecordListFree), always},
    {&k_winhttp, "WinHttpOpen", address_of(&WinHttpOpen), always},
    {&k_winhttp, "WinHttpConnect", address_of(&WinHttpConnect), always},
    {&k_winhttp, "WinHttpOpenRequest", address_of(&WinHttpOpenRequest), always},
    {&k_winhttp, "WinHttpSetOption", address_of(&WinHttpSetOption), always},
    {&k_winhttp, "WinHttpQueryOption", address_of(&WinHttpQueryOption), always},
    {&k_winhttp, "WinHttpSendRequest", address_of(&WinHttpSendRequest), always},
    {&k_winhttp, "WinHttpWriteData", address_of(&WinHttpWriteData), always},
    {&k_winhttp, "WinHttpReceiveResponse", address_of(&WinHttpReceiveResponse), always},
    {&k_winhttp, "WinHttpQueryHeaders", address_of(&WinHttpQueryHeaders), always},
    {&k_winhttp, "WinHttpReadData", address_of(&WinHttpReadData), always},
    {&k_winhttp, "WinHttpCloseHandle", address_of(&WinHttpCloseHandle), always},
    {&k_winhttp, "WinHttpCrackUrl", address_of(&WinHttpCrackUrl), always},
    {&k_winhttp, "WinHttpSetCredentials", address_of(&WinHttpSetCredentials), always},
    {&k_winhttp, "WinHttpSetStatusCallback", address_of(&WinHttpSetStatusCallback), always},
    {&k_winhttp, "WinHttpQueryDataAvailable", address_of(&WinHttpQueryDataAvailable), always},
    {&k_winhttp, "WinHttpAddRequestHeaders", address_of(&WinHttpAddRequestHeaders), always},
    {&k_winhttp, "WinHttpSetTimeouts", address_of(&WinHttpSetTimeouts), always},
    {&k_winhttp, "WinHttpGetProxyForUrl", address_of(&WinHttpGetProxyForUrl), always},
    {&k_crypt32, "CertCreateCertificateContext", address_of(&CertCreateCertificateContext), always},
    {&k_crypt32, "CertDuplicateCertificateContext", address_of(&CertDuplicateCertificateContext), always},
    {&k_crypt32, "CertFreeCertificateContext", address_of(&CertFreeCertificateContext), always},
    {&k_crypt32, "CertOpenStore", address_of(&CertOpenStore), always},
    {&k_crypt32, "CertAddEncodedCertificateToStore", address_of(&CertAddEncodedCertificateToStore), always},
    {&k_crypt32, "CertCloseStore", address_of(&CertCloseStore), always},
    {&k_crypt32, "CertGetCertificateChain", address_of(&CertGetCertificateChain), always},
    {&k_crypt32, "CertFreeCertificateChain", address_of(&CertFreeCertificateChain), always},
    {&k_crypt32, "CertVerifyCertificateChainPolicy", address_of(&CertVerifyCertificateChainPolicy), always},
    {&k_crypt32, "CryptVerifyTimeStampSignature", address_of(&CryptVerifyTimeStampSignature), always},
    {&k_crypt32, "CryptMemFree", address_of(&CryptMemFree), always},
    {&k_dbghelp, "MiniDumpWriteDump", address_of(&MiniDumpWriteDump), always},
    {&k_wininet, "InternetGetConnectedState", address_of(&InternetGetConnectedState), always},
};

std::wstring system_folder() {
  const auto& m = current_machine();
  return m.profile().is_wow64() ? m.windows_dir() + L"\\SysWOW64" : m.system_dir();
}

}  // namespace

HMODULE system_module_by_name(std::wstring_view requested, bool load) {
  std::wstring name(requested);
  for (auto& c : name) {
    if (c == L'/') c = L'\\';
  }
  const auto slash = name.find_last_of(L'\\');
  for (const module_image* m : k_modules) {
    if (slash == std::wstring::npos) {
      if (plx::platform::iequals(name, m->file_name) && findable(*m, load)) return handle_of(*m);
      continue;
    }
    const std::wstring file = m->file_name;
    const auto& machine = current_machine();
    for (const std::wstring& folder : {system_folder(), machine.system_dir()}) {
      if (plx::platform::iequals(name, folder + L"\\" + file) && findable(*m, load)) return handle_of(*m);
    }
  }
  return nullptr;
}

bool is_system_module(HMODULE module) { return image_of(module) != nullptr; }

std::wstring system_module_path(HMODULE module) {
  const module_image* m = image_of(module);
  return m ? system_folder() + L"\\" + m->file_name : std::wstring();
}

const void* system_module_export(HMODULE module, const char* name) {
  const module_image* m = image_of(module);
  if (!m || !name) return nullptr;
  for (const entry& e : k_exports) {
    if (e.module != m || std::strcmp(e.name, name) != 0) continue;
    // Entry points of every version need no machine: a module's static initialisers may look them up before
    // the process has attached one.
    if (e.present == always) return e.address;
    return e.present(current_machine().profile()) ? e.address : nullptr;
  }
  return nullptr;
}

}  // namespace plx::platform::detail
