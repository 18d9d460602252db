// The Google lines of the statistics report: the brand codes the Google browser and toolbar carry and the
// bitmaps of their RLZ events, from the machine's registry and from the hive of the user who runs the brand's
// UI program.
#include <cwchar>
#include <exception>
#include <string>

#include <fmt/format.h>
#include <fmt/xchar.h>

#include "platform/base/wide.h"
#include "products/identity/this_product.h"
#include "system/processes/security/privileges.h"
#include "system/registry/registry_functions.h"
#include "telemetry/stats/facts/machine_facts.h"
#include "telemetry/stats/stats_request.h"

namespace plx::stats {

namespace {

constexpr std::size_t kMostProcesses = 1024;
constexpr std::size_t kLineLimit = 999;  // each line is formatted into a buffer of 1000 characters
constexpr wchar_t kChromeState[] = L"Software\\Google\\Update\\ClientState\\{8A69D345-D564-463c-AFF1-A69D9E530F96}";
constexpr wchar_t kToolbarState[] = L"Software\\Google\\Update\\ClientState\\{F69EABDD-A4BB-4555-BE7E-1EA5F59BBA24}";

struct Hives {
  HKEY user = nullptr;  // null without a UI process
};

// The string of the machine's 32-bit view, its 64-bit view, then the user hive's, the first that reads.
std::wstring ReadBrand(const Hives& hives, const std::wstring& key, const wchar_t* name) {
  std::wstring value;
  for (const HKEY root : {HKEY_LOCAL_MACHINE, hives.user}) {
    if (!root) continue;
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
      if (registry::get_string(root, key.c_str(), name, value, view)) return value;
    }
  }
  return L"";
}

bool EventSet(HKEY root, const std::wstring& key, const std::wstring& name) {
  if (!root) return false;
  DWORD value = 0;
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    if (registry::get_dword(root, key.c_str(), name.c_str(), value, view)) return value != 0;
  }
  return false;
}

// Four bits per group: stateful F and I, then event F and I, of one root.
unsigned EventBits(const Hives& hives, const std::wstring& stateful, const std::wstring& events,
                   const std::vector<std::wstring>& groups) {
  unsigned bitmap = 0;
  int bit = 0;
  for (const std::wstring& group : groups) {
    for (const HKEY root : {hives.user, HKEY_LOCAL_MACHINE}) {
      for (const std::wstring* key : {&stateful, &stateful, &events, &events}) {
        const std::wstring name = group + ((bit % 2) == 0 ? L"F" : L"I");
        if (EventSet(root, *key, name)) bitmap |= 1u << bit;
        ++bit;
      }
    }
  }
  return bitmap;
}

}  // namespace

HANDLE OpenUiProcessToken() {
  std::wstring ui;
  try {
    ui = branding::GetThisUiExeName();
  } catch (const std::exception&) {
    return nullptr;  // a module that names no product has no UI program
  }
  if (ui.empty()) return nullptr;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
  HANDLE token = nullptr;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  std::size_t seen = 0;
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !token && seen < kMostProcesses;
       more = Process32NextW(snapshot, &entry), ++seen) {
    const wchar_t* base = std::wcsrchr(entry.szExeFile, L'\\');
    base = base ? base + 1 : entry.szExeFile;
    if (!platform::iequals(std::wstring_view(base), ui)) continue;
    systools::EnablePrivilege(L"SeAssignPrimaryTokenPrivilege", true);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, entry.th32ProcessID);
    if (!process) continue;
    if (!OpenProcessToken(process, TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, &token)) token = nullptr;
    CloseHandle(process);
  }
  CloseHandle(snapshot);
  return token;
}

void AppendBrowserBrandFacts(ReportLines& lines) {
  ReportLines report;
  Hives hives;
  if (HANDLE token = OpenUiProcessToken()) {
    BYTE buffer[256];
    DWORD size = 0;
    if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size)) {
      LPWSTR sid = nullptr;
      if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
        if (RegOpenKeyExW(HKEY_USERS, sid, 0, KEY_READ, &hives.user) != ERROR_SUCCESS) hives.user = nullptr;
        LocalFree(sid);
      }
    }
    CloseHandle(token);
  }
  const std::wstring chrome = std::wstring(kChromeState) + L"\\";
  const std::wstring toolbar = std::wstring(kToolbarState) + L"\\";
  report.push_back(L"GChBrand=" + OneLine(ReadBrand(hives, chrome, L"brand")));
  report.push_back(L"GTBBrand=" + OneLine(ReadBrand(hives, toolbar, L"brand")));
  const std::wstring rlz = L"Software\\Google\\Common\\Rlz\\";
  report.push_back(fmt::format(L"GCHBitmap={}", EventBits(hives, rlz + L"StatefulEvents\\C\\", rlz + L"Events\\C\\",
                                                          {L"C1", L"C2"})));
  report.push_back(fmt::format(L"GTBBitmap={}", EventBits(hives, rlz + L"StatefulEvents\\T\\", rlz + L"Events\\T\\",
                                                          {L"T4"})));
  const std::wstring reactivation = ReadBrand(hives, kChromeState, L"reactivationbrand");
  if (!reactivation.empty()) {
    report.push_back(L"GCHReBrand=" + OneLine(reactivation));
    report.push_back(fmt::format(L"GCHReBitmap={}",
                                 EventBits(hives, rlz + L"StatefulEvents\\_" + reactivation + L"\\C\\",
                                           rlz + L"Events\\_" + reactivation + L"\\C\\", {L"C1", L"C2"})));
  }
  if (hives.user) RegCloseKey(hives.user);
  for (const std::wstring& line : report) lines.push_back(line.substr(0, kLineLimit));
}

}  // namespace plx::stats
