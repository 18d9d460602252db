// The record of the engine's ancestors (MervikProcess::RecordInstallTree): the chain of processes that
// started it and the original launcher among them, the first that is neither a system process nor a signed
// program of the product (for example another vendor's program that downloaded and ran the installer).
#include <algorithm>
#include <array>
#include <cwctype>
#include <set>
#include <string>
#include <vector>

#include "base/encoding/base64.h"
#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "base/root/queries/process_queries.h"
#include "base/signing/signature_check.h"
#include "engine/process/mervik_process.h"
#include "engine/process/settings/setting_reads.h"
#include "framework/exceptions/exceptions.h"
#include "framework/settings/src/property/settings.h"
#include "platform/base/wide.h"
#include "platform/windows.h"
#include "system/processes/processes.h"

namespace plx::mervik {

namespace {

const log::LogSite kSite("instcore", "F28552C6", __LINE__);

// The product's own signed programs: mode 2, through the verified-file cache.
constexpr DWORD kSignedProgramCheck = 2 | 0x10;

struct Ancestor {
  DWORD pid;
  std::wstring path;
};

DWORD GetParentPid(DWORD pid) {
  DWORD parent = 0;
  if (const DWORD code = root::GetParentProcessId(pid, &parent)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(code), "unable to get parent for process {}",
                            pid);
  }
  return parent;
}

// Parent after parent from the engine up; a parent that cannot be read ends the chain, a repeated id too.
std::vector<Ancestor> ProcessChain() {
  std::vector<Ancestor> chain;
  std::set<DWORD> visited;
  DWORD current = GetCurrentProcessId();
  try {
    while (visited.insert(current).second) {
      const DWORD parent = GetParentPid(current);
      chain.push_back({parent, systools::GetProcessImagePath(parent)});
      current = parent;
    }
  } catch (const exceptions::detail::base&) {
  }
  return chain;
}

std::wstring InstallTreeText(const std::vector<Ancestor>& chain) {
  std::wstring text;
  for (const Ancestor& ancestor : chain) {
    if (!text.empty()) text += L';';
    text += std::to_wstring(ancestor.pid) + L',' + ancestor.path;
  }
  const std::string utf8 = platform::to_utf8(text);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  return platform::from_utf8(strings::Base64Encode(bytes, bytes + utf8.size()));
}

void SetTextSetting(const wchar_t* path, const std::wstring& value) {
  if (const auto module = AcquireSettingsModuleOrNone()) module->SetPropertyString(path, value);
}

}  // namespace

bool MervikProcess::IsParentSystemProcess(std::wstring& name) {
  static const auto* names = new std::set<std::wstring>{
      L"explorer.exe", L"cmd.exe",     L"powershell.exe", L"wininit.exe",  L"winlogon.exe",   L"userinit.exe",
      L"services.exe", L"svchost.exe", L"dllhost.exe",    L"firefox.exe",  L"msedge.exe",     L"chrome.exe",
      L"iexplore.exe", L"totalcmd.exe", L"totalcmd64.exe", L"salamand.exe"};
  std::transform(name.begin(), name.end(), name.begin(),
                 [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
  return names->count(name) != 0;
}

void MervikProcess::RecordInstallTree() {
  const std::vector<Ancestor> chain = ProcessChain();
  SetTextSetting(L"pxcfg://settings/Common/InstallTree", InstallTreeText(chain));
  for (const Ancestor& ancestor : chain) {
    std::wstring name = files::get_file_name(ancestor.path);
    if (IsParentSystemProcess(name)) continue;
    if (root::DSA_FileVerify(ancestor.path.c_str(), kSignedProgramCheck, nullptr)) continue;
    log::Info(kSite, L"Original launcher was found '{}'", ancestor.path);
    SetTextSetting(L"pxcfg://settings/Common/OriginalLauncher", ancestor.path);
    return;
  }
  log::Notice(kSite, "Original launcher was not found");
}

}  // namespace plx::mervik
