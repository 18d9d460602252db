// The machine lines of the statistics report and the facts they are made of (see machine_facts.h).
#include "telemetry/stats/facts/machine_facts.h"

#include <cstdio>
#include <mutex>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "base/crypto/md5.h"
#include "base/environment/os_version.h"
#include "base/files/operations/file_info.h"
#include "base/root/brand.h"
#include "framework/strings/hex.h"
#include "platform/network/net_domains.h"
#include "platform/network/sockets/winsock.h"
#include "platform/security/secext.h"
#include "system/hardware/midex.h"
#include "system/registry/registry_functions.h"
#include "telemetry/stats/stats_request.h"

namespace plx::stats {

namespace {

constexpr wchar_t kCurrentVersion[] = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
constexpr DWORD kVmmQuery = 0xA0006818;
constexpr WORD kArchitectureIa64 = 6;  // PROCESSOR_ARCHITECTURE_IA64, which the machine never is

std::wstring Widen(const char* text) {
  std::wstring out;
  for (const char* c = text; *c; ++c) out += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  return out;
}

// "DisplayVersion" of an uninstall key, the 32-bit view first.
std::wstring UninstallVersion(const wchar_t* name) {
  const std::wstring key = std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + name;
  std::wstring value;
  if (!registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayVersion", value, KEY_WOW64_32KEY) ||
      value.empty()) {
    value.clear();
    registry::get_string(HKEY_LOCAL_MACHINE, key.c_str(), L"DisplayVersion", value, KEY_WOW64_64KEY);
  }
  return value;
}

bool ReadRaw(HKEY key, const wchar_t* name, BYTE* buffer, DWORD capacity, DWORD& size) {
  size = capacity;
  return RegQueryValueExW(key, name, nullptr, nullptr, buffer, &size) == ERROR_SUCCESS;
}

void HashComputerName(root::md5_context& md5, EXTENDED_NAME_FORMAT format, bool with_sid) {
  wchar_t name[512] = {};
  ULONG length = 512;
  if (!GetComputerObjectNameW(format, name, &length)) return;
  const std::vector<std::uint8_t> image = platform::to_utf16le(std::wstring(name, length));
  root::md5_update(&md5, image.data(), image.size());  // the length in characters times two bytes
  if (!with_sid) return;
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD sid_bytes = sizeof sid;
  wchar_t domain[256];
  DWORD domain_chars = 256;
  SID_NAME_USE use = SidTypeUnknown;
  if (LookupAccountNameW(nullptr, name, sid, &sid_bytes, domain, &domain_chars, &use)) {
    root::md5_update(&md5, sid, GetLengthSid(sid));
  }
}

}  // namespace

NetworkIdentity ReadNetworkIdentity() {
  NetworkIdentity out;
  char host[261] = {};
  bool started = false;
  if (gethostname(host, static_cast<int>(sizeof host)) != 0) {
    if (WSAGetLastError() != WSANOTINITIALISED) return out;
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return out;
    started = true;
  }
  if (gethostname(host, static_cast<int>(sizeof host)) == 0) {
    if (const hostent* entry = gethostbyname(host)) {
      if (entry->h_addrtype == AF_INET && entry->h_addr_list && entry->h_addr_list[0]) {
        const auto* a = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        out.address = fmt::format(L"{}.{}.{}.{}", a[0], a[1], a[2], a[3]);
      }
      if (entry->h_name) out.name = OneLine(Widen(entry->h_name));
    }
  }
  if (started) WSACleanup();
  return out;
}

std::wstring ReportOperatingSystemLine() {
  const auto record = environment::os_version::get_version_record();
  const RTL_OSVERSIONINFOEXW& v = record->info;
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  const WORD architecture = system.u.s.wProcessorArchitecture;
  const wchar_t* word = architecture == kArchitectureIa64    ? L"IA64"
                        : architecture == PROCESSOR_ARCHITECTURE_AMD64 ? L"AMD64"
                                                                       : L"32";
  std::wstring type;
  registry::get_string(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\ProductOptions", L"ProductType",
                       type);
  const wchar_t* server = type == L"ServerNT" || type == L"LanmanNT" ? L"srv" : L"";
  return fmt::format(L"win,{},{},{},{},{},{}{}", v.dwMajorVersion, v.dwMinorVersion, v.dwPlatformId,
                     v.dwBuildNumber, v.wServicePackMajor + v.wServicePackMinor * 65536u, word, server);
}

bool ComputeMachineId(wchar_t (&id)[33]) {
  id[0] = L'\0';
  HKEY key = nullptr;
  BOOL wow64 = FALSE;
  IsWow64Process(GetCurrentProcess(), &wow64);
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kCurrentVersion, 0, KEY_READ | (wow64 ? KEY_WOW64_64KEY : 0), &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  BYTE product_id[1024];
  BYTE install_date[16];
  DWORD id_bytes = 0, date_bytes = 0;
  const bool read = ReadRaw(key, L"DigitalProductId", product_id, sizeof product_id, id_bytes) &&
                    ReadRaw(key, L"InstallDate", install_date, sizeof install_date, date_bytes);
  RegCloseKey(key);
  if (!read) return false;
  root::md5_context md5;
  root::md5_init(&md5);
  root::md5_update(&md5, product_id, id_bytes);
  root::md5_update(&md5, install_date, date_bytes);
  HashComputerName(md5, NameSamCompatible, true);
  HashComputerName(md5, NameUniqueId, false);
  std::uint8_t digest[16];
  root::md5_final(&md5, digest);
  for (int i = 0; i < 16; ++i) std::swprintf(id + 2 * i, 3, L"%02X", digest[i]);
  return true;
}

bool IsVirtualMachine() {
  static std::mutex lock;
  static bool known = false;
  static bool is_virtual = false;
  const std::lock_guard<std::mutex> guard(lock);
  if (known) return is_virtual;
  wchar_t device[64];
  if (!root::MakeBrandedName(root::BrandPrefix(), device, 64, L"\\\\.\\plxVmm")) return false;
  HANDLE h = CreateFileW(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BYTE answer[8] = {};
  DWORD returned = 0;
  if (DeviceIoControl(h, kVmmQuery, nullptr, 0, answer, sizeof answer, &returned, nullptr) && returned >= 8) {
    known = true;
    is_virtual = answer[0] != 0;
  }
  CloseHandle(h);
  return is_virtual;
}

DWORD ProcessorCount() {
  DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (count == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    count = info.dwNumberOfProcessors;
  }
  return count;
}

void AppendMachineFacts(ReportLines& report, const MachineFactsContext& context) {
  report.push_back(L"os=" + ReportOperatingSystemLine());
  wchar_t mid[33];
  if (ComputeMachineId(mid)) report.push_back(std::wstring(L"mid=") + mid);
  std::uint8_t fingerprint[32] = {};
  if (utils::ComputeMidex(1, nullptr, fingerprint, nullptr) == 0) {
    report.push_back(L"midex=" + strings::BytesToHexW(fingerprint, sizeof fingerprint, false, L""));
  }
  report.push_back(fmt::format(L"IsVirtual={}", IsVirtualMachine() ? 1 : 0));
  std::wstring bios_date;
  if (registry::get_string(HKEY_LOCAL_MACHINE, L"Hardware\\Description\\System\\Bios", L"BiosReleaseDate",
                           bios_date) &&
      !bios_date.empty()) {
    report.push_back(L"idate_b=" + OneLine(bios_date));
  }
  DWORD install_date = 0;
  if (registry::get_dword(HKEY_LOCAL_MACHINE, kCurrentVersion, L"InstallDate", install_date, KEY_WOW64_64KEY) &&
      install_date != 0) {
    report.push_back(fmt::format(L"idate_w={}", install_date));
  }
  std::wstring cpu_name;
  if (GetCpuName(cpu_name)) report.push_back(L"cpu_name=" + OneLine(cpu_name));
  std::string signature;
  if (GetCpuSignature(signature)) report.push_back(L"cpu=" + Widen(signature.c_str()));
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) report.push_back(fmt::format(L"ram_mb={}", memory.ullTotalPhys >> 20));
  if (environment::os_version::is_vista_or_later(0)) AppendWinsatScores(report);
  LPBYTE controller = nullptr;
  if (NetGetDCName(nullptr, nullptr, &controller) == NERR_Success && controller) {
    const std::wstring name = reinterpret_cast<const wchar_t*>(controller);
    if (!name.empty()) report.push_back(L"dc_name=" + OneLine(name));
  }
  if (controller) NetApiBufferFree(controller);
  AppendSecurityCenterFacts(report);
  AppendBrowserBrandFacts(report);
  for (const auto& [key, product] : {std::pair{L"kvb_version=", L"Dorad Kelvane"},
                                     std::pair{L"xal_kvb_version=", L"Xal Kelvane"}}) {
    const std::wstring version = UninstallVersion(product);
    if (!version.empty()) report.push_back(key + OneLine(version));
  }
  std::wstring launcher = context.hxb_folder;
  if (!launcher.empty() && launcher.back() != L'\\') launcher += L'\\';
  launcher += L"launcher.exe";
  const DWORD attributes = GetFileAttributesW(launcher.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    report.push_back(L"HXB=0");
    return;
  }
  report.push_back(L"HXB=1");
  try {
    const files::file_version v = files::get_version(launcher);
    report.push_back(fmt::format(L"HXBVersion={}.{}.{}.{}", v.parts[0], v.parts[1], v.parts[2], v.parts[3]));
  } catch (const std::exception&) {
    // A launcher without a version resource: the presence alone is reported.
  }
}

}  // namespace plx::stats
