// Version, architecture, metrics, names and languages of the simulated machine, from its profile.
#include "platform/machine/system_info/system_info.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>

#include "platform/base/errors.h"
#include "platform/objects/handles.h"
#include "platform/machine/detail/display_facts.h"
#include "platform/machine/machine.h"
#include "platform/machine/sessions/sessions.h"
#include "platform/processes/processes.h"
#include "platform/security/detail/accounts.h"
#include "platform/machine/power/power.h"
#include "platform/base/wide.h"

namespace {

using plx::platform::current_machine;
using plx::platform::machine_profile;

const machine_profile& profile() { return current_machine().profile(); }

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

void fill_version(OSVERSIONINFOW* info) {
  const auto& p = profile();
  info->dwMajorVersion = p.major_version;
  info->dwMinorVersion = p.minor_version;
  info->dwBuildNumber = p.build_number;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::wmemset(info->szCSDVersion, 0, 128);
  std::wcsncpy(info->szCSDVersion, p.csd_version.c_str(), 127);
  if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
    ex->wServicePackMajor = p.service_pack_major;
    ex->wServicePackMinor = p.service_pack_minor;
    ex->wSuiteMask = p.suite_mask;
    ex->wProductType = static_cast<BYTE>(p.product_type);
    ex->wReserved = 0;
  }
}

bool compare(ULONGLONG actual, ULONGLONG wanted, BYTE condition) {
  switch (condition) {
    case VER_EQUAL: return actual == wanted;
    case VER_GREATER: return actual > wanted;
    case VER_GREATER_EQUAL: return actual >= wanted;
    case VER_LESS: return actual < wanted;
    case VER_LESS_EQUAL: return actual <= wanted;
    default: return false;
  }
}

BYTE condition_of(DWORDLONG mask, DWORD type_bit) {
  int index = 0;
  while (!((type_bit >> index) & 1)) ++index;
  return static_cast<BYTE>((mask >> (3 * index)) & 7);
}

WORD architecture_code(const std::wstring& arch) {
  if (arch == L"x86") return PROCESSOR_ARCHITECTURE_INTEL;
  if (arch == L"arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  return PROCESSOR_ARCHITECTURE_AMD64;
}

USHORT image_machine(const std::wstring& arch) {
  if (arch == L"x86") return IMAGE_FILE_MACHINE_I386;
  if (arch == L"arm64") return IMAGE_FILE_MACHINE_ARM64;
  return IMAGE_FILE_MACHINE_AMD64;
}

DWORD host_processors() { return current_machine().profile().processors; }

void fill_system_info(LPSYSTEM_INFO info, const std::wstring& arch) {
  std::memset(info, 0, sizeof *info);
  const WORD code = architecture_code(arch);
  info->u.s.wProcessorArchitecture = code;
  info->dwPageSize = 4096;
  info->dwAllocationGranularity = 65536;
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(0x10000);
  // A 32-bit program on a 64-bit system is large-address-aware territory: 4 GB less 64 KB.
  const bool wow64 = code == PROCESSOR_ARCHITECTURE_INTEL && profile().is_64bit_os();
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(
      code != PROCESSOR_ARCHITECTURE_INTEL ? 0x7FFFFFFEFFFFULL : (wow64 ? 0xFFFEFFFFULL : 0x7FFEFFFFULL));
  info->dwNumberOfProcessors = host_processors();
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= 64 ? ~DWORD_PTR{0} : (DWORD_PTR{1} << info->dwNumberOfProcessors) - 1;
  info->dwProcessorType = code == PROCESSOR_ARCHITECTURE_INTEL ? PROCESSOR_INTEL_PENTIUM
                          : code == PROCESSOR_ARCHITECTURE_AMD64 ? PROCESSOR_AMD_X8664
                                                                 : PROCESSOR_ARM64;
  info->wProcessorLevel = code == PROCESSOR_ARCHITECTURE_ARM64 ? 0 : 6;
}

// The process a handle names must be a process: this one or another of the machine's.
bool is_process_handle(HANDLE process) {
  if (process == plx::platform::detail::k_current_process) return true;
  auto obj = plx::platform::detail::lookup_handle(process);
  return obj && obj->kind() == plx::platform::detail::object_kind::process;
}

int document_int(const char* group, const char* key, int fallback) {
  const Json::Value& g = profile().document[group];
  return g.isObject() && g[key].isIntegral() ? g[key].asInt() : fallback;
}

BOOL copy_name(const std::wstring& name, LPWSTR buffer, LPDWORD size, DWORD too_small) {
  if (!size) return fail(ERROR_INVALID_PARAMETER);
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!buffer || *size < needed) {
    *size = needed;
    return fail(too_small);
  }
  std::wmemcpy(buffer, name.c_str(), needed);
  *size = needed - 1;
  return TRUE;
}

std::wstring netbios_name() {
  std::wstring n = plx::platform::upcase(profile().computer_name);
  if (n.size() > MAX_COMPUTERNAME_LENGTH) n.resize(MAX_COMPUTERNAME_LENGTH);
  return n;
}

std::wstring dns_domain() {
  const Json::Value& d = profile().document["dns_domain"];
  return d.isString() ? plx::platform::from_utf8(d.asString()) : std::wstring();
}

int copy_locale_name(const std::wstring& name, LPWSTR buffer, int chars) {
  const int needed = static_cast<int>(name.size() + 1);
  if (!buffer || chars < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, name.c_str(), name.size() + 1);
  return needed;
}

}  // namespace

NTSTATUS NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    return static_cast<NTSTATUS>(0xC000000D);
  }
  fill_version(info);
  return 0;
}

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) return fail(ERROR_NOACCESS);
  if (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) && info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW)) {
    return fail(ERROR_INSUFFICIENT_BUFFER);
  }
  fill_version(info);
  return TRUE;
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG mask, DWORD type_mask, BYTE condition) {
  if (!type_mask) return mask;
  condition &= 7;
  for (int index = 0; index < 8; ++index) {
    if (type_mask & (1u << index)) {
      mask &= ~(ULONGLONG{7} << (3 * index));
      mask |= ULONGLONG{condition} << (3 * index);
    }
  }
  return mask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW info, DWORD type_mask, DWORDLONG condition_mask) {
  if (!info) return fail(ERROR_NOACCESS);
  if (!type_mask || !condition_mask) return fail(ERROR_INVALID_PARAMETER);
  const auto& p = profile();
  bool ok = true;
  // Major, minor and service pack compare as one version number under the condition of the most
  // significant part asked for, so ">= 6.2" holds for 10.0.
  struct part {
    DWORD bit;
    ULONGLONG actual, wanted;
  };
  const part parts[] = {
      {VER_MAJORVERSION, p.major_version, info->dwMajorVersion},
      {VER_MINORVERSION, p.minor_version, info->dwMinorVersion},
      {VER_SERVICEPACKMAJOR, p.service_pack_major, info->wServicePackMajor},
      {VER_SERVICEPACKMINOR, p.service_pack_minor, info->wServicePackMinor},
  };
  BYTE version_condition = 0;
  int order = 0;  // -1 actual below wanted, 1 above, 0 equal so far
  for (const part& x : parts) {
    if (!(type_mask & x.bit)) continue;
    if (!version_condition) version_condition = condition_of(condition_mask, x.bit);
    if (order == 0 && x.actual != x.wanted) order = x.actual < x.wanted ? -1 : 1;
  }
  if (version_condition) ok = compare(static_cast<ULONGLONG>(order + 1), 1, version_condition);
  if (ok && (type_mask & VER_BUILDNUMBER)) {
    ok = compare(p.build_number, info->dwBuildNumber, condition_of(condition_mask, VER_BUILDNUMBER));
  }
  if (ok && (type_mask & VER_PLATFORMID)) {
    ok = compare(VER_PLATFORM_WIN32_NT, info->dwPlatformId, condition_of(condition_mask, VER_PLATFORMID));
  }
  if (ok && (type_mask & VER_PRODUCT_TYPE)) {
    ok = compare(p.product_type, info->wProductType, condition_of(condition_mask, VER_PRODUCT_TYPE));
  }
  if (ok && (type_mask & VER_SUITENAME)) {
    const BYTE c = condition_of(condition_mask, VER_SUITENAME);
    const WORD have = p.suite_mask, want = info->wSuiteMask;
    ok = c == VER_OR ? (have & want) != 0 : (have & want) == want;
  }
  return ok ? TRUE : fail(ERROR_OLD_WIN_VERSION);
}

BOOL WINAPI GetProductInfo(DWORD os_major, DWORD, DWORD, DWORD, PDWORD product_type) {
  if (!product_type) return fail(ERROR_NOACCESS);
  if (os_major < 6) {
    *product_type = PRODUCT_UNDEFINED;
    return FALSE;
  }
  struct edition {
    const wchar_t* id;
    DWORD type;
  };
  static constexpr edition k_editions[] = {
      {L"Professional", PRODUCT_PROFESSIONAL},
      {L"ProfessionalN", PRODUCT_PROFESSIONAL_N},
      {L"ProfessionalWorkstation", PRODUCT_PRO_WORKSTATION},
      {L"Core", PRODUCT_CORE},
      {L"CoreN", PRODUCT_CORE_N},
      {L"CoreSingleLanguage", PRODUCT_CORE_SINGLELANGUAGE},
      {L"CoreCountrySpecific", PRODUCT_CORE_COUNTRYSPECIFIC},
      {L"Enterprise", PRODUCT_ENTERPRISE},
      {L"EnterpriseN", PRODUCT_ENTERPRISE_N},
      {L"EnterpriseS", PRODUCT_ENTERPRISE_S},
      {L"Education", PRODUCT_EDUCATION},
      {L"ServerStandard", PRODUCT_STANDARD_SERVER},
      {L"ServerDatacenter", PRODUCT_DATACENTER_SERVER},
  };
  *product_type = PRODUCT_UNLICENSED;
  for (const edition& e : k_editions) {
    if (plx::platform::iequals(profile().edition_id, e.id)) *product_type = e.type;
  }
  return TRUE;
}

void WINAPI GetSystemInfo(LPSYSTEM_INFO info) {
  if (info) fill_system_info(info, profile().process_architecture);
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  const auto& p = profile();
  // Emulated x64 programs on ARM64 are not WOW64: they see an x64 machine.
  const bool x64_emulated = p.process_architecture == L"x64" && p.architecture == L"arm64";
  fill_system_info(info, x64_emulated ? p.process_architecture : p.architecture);
}

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
  if (!is_process_handle(process)) return fail(ERROR_INVALID_HANDLE);
  if (!wow64) return fail(ERROR_NOACCESS);
  *wow64 = profile().is_wow64() ? TRUE : FALSE;
  return TRUE;
}

BOOL WINAPI IsWow64Process2(HANDLE process, USHORT* process_machine, USHORT* native_machine) {
  if (!is_process_handle(process)) return fail(ERROR_INVALID_HANDLE);
  if (!process_machine) return fail(ERROR_NOACCESS);
  *process_machine = profile().is_wow64() ? IMAGE_FILE_MACHINE_I386 : IMAGE_FILE_MACHINE_UNKNOWN;
  if (native_machine) *native_machine = image_machine(profile().architecture);
  return TRUE;
}

DWORD WINAPI GetActiveProcessorCount(WORD group) {
  if (group != 0 && group != ALL_PROCESSOR_GROUPS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return host_processors();
}

// Whether this process's session is reached through a station other than the console (a remote desktop
// connection). Session 0's services are no remote session either.
bool remote_session() {
  DWORD id = 0;
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &id) || id == 0) return false;
  const std::optional<plx::platform::detail::logon_session> s = plx::platform::detail::find_session(id);
  return s && !plx::platform::iequals(s->station, L"Console");
}

constexpr int k_taskbar_height = 40;
constexpr int k_caption_height = 23;

int WINAPI GetSystemMetrics(int index) {
  using plx::platform::detail::display_int;
  const int width = display_int("width", 1920);
  const int height = display_int("height", 1080);
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN: return width;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return height;
    case SM_CMONITORS: return display_int("monitors", 1);
    // The client area of a maximised window: the screen less a taskbar and a caption.
    case SM_CXFULLSCREEN: return width;
    case SM_CYFULLSCREEN: return std::max(0, height - k_taskbar_height - k_caption_height);
    // The sizes LoadIconW and LoadImageW's LR_DEFAULTSIZE ask for.
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_MOUSEPRESENT: return 1;
    case SM_NETWORK: return 1;
    case SM_CLEANBOOT: return current_machine().safe_mode();
    case SM_SERVERR2: return 0;  // only Windows Server 2003 R2 answers otherwise
    case SM_REMOTESESSION: return remote_session() ? 1 : 0;
    case SM_SHUTTINGDOWN: return plx::platform::shutdown_pending() ? 1 : 0;
    default: return 0;
  }
}

BOOL WINAPI GetComputerNameW(LPWSTR buffer, LPDWORD size) {
  return copy_name(netbios_name(), buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL WINAPI GetComputerNameExW(COMPUTER_NAME_FORMAT format, LPWSTR buffer, LPDWORD size) {
  std::wstring name;
  switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS: name = netbios_name(); break;
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname: name = profile().computer_name; break;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain: name = dns_domain(); break;
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified:
      name = profile().computer_name;
      if (!dns_domain().empty()) name += L"." + dns_domain();
      break;
    default: return fail(ERROR_INVALID_PARAMETER);
  }
  return copy_name(name, buffer, size, ERROR_MORE_DATA);
}

BOOL WINAPI GetUserNameW(LPWSTR buffer, LPDWORD size) {
  if (!copy_name(profile().user_name, buffer, size, ERROR_INSUFFICIENT_BUFFER)) return FALSE;
  *size += 1;
  return TRUE;
}

LANGID WINAPI GetUserDefaultUILanguage() { return profile().ui_language; }
LANGID WINAPI GetSystemDefaultUILanguage() {
  return static_cast<LANGID>(document_int("language", "system_ui_language", profile().ui_language));
}
LCID WINAPI GetUserDefaultLCID() { return profile().locale; }
LCID WINAPI GetSystemDefaultLCID() {
  return static_cast<LCID>(document_int("language", "system_locale", static_cast<int>(profile().locale)));
}
LANGID WINAPI GetUserDefaultLangID() { return static_cast<LANGID>(GetUserDefaultLCID() & 0xFFFF); }
LANGID WINAPI GetSystemDefaultLangID() { return static_cast<LANGID>(GetSystemDefaultLCID() & 0xFFFF); }

int WINAPI GetUserDefaultLocaleName(LPWSTR name, int chars) {
  return copy_locale_name(profile().language, name, chars);
}

int WINAPI GetSystemDefaultLocaleName(LPWSTR name, int chars) {
  const Json::Value& v = profile().document["language"]["system_name"];
  return copy_locale_name(v.isString() ? plx::platform::from_utf8(v.asString()) : profile().language, name, chars);
}
