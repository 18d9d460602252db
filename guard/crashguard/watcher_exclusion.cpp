#include "guard/crashguard/watcher_exclusion.h"

#include <cwctype>
#include <vector>

#include "base/log/front_end.h"
#include "guard/crashguard/crash_module_identity.h"
#include "platform/windows.h"
#include "settings/product_paths/product_paths.h"

namespace plx::crashguard {

namespace {

log::LogSite Site(int line) { return CrashSite("6B2E04D7", line); }

constexpr const wchar_t* kValueName = L"CrashGuardProcessWatcherExclusions";
constexpr const wchar_t* kDefaultExclusions = L"python.exe;pythonw.exe;";

// The stored list; false when it cannot be read.
bool ReadExclusions(std::wstring& out) {
  std::wstring subkey;
  try {
    subkey = ::ProductRegistrySubkey();
  } catch (const std::exception&) {
    return false;
  }
  std::vector<wchar_t> buffer(64);
  for (int attempt = 0; attempt < 4; ++attempt) {
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    const LSTATUS status = RegGetValueW(HKEY_LOCAL_MACHINE, subkey.c_str(), kValueName,
                                        RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, buffer.data(), &bytes);
    if (status == ERROR_SUCCESS) {
      out.assign(buffer.data());
      return true;
    }
    if (status != ERROR_MORE_DATA) return false;
    buffer.resize(bytes / sizeof(wchar_t) + 1);
  }
  return false;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

bool ProcessWatcherExcluded(const std::wstring& module_file_name) {
  std::wstring list;
  if (!ReadExclusions(list)) {
    log::Error(Site(__LINE__), "Failed to read CrashGuardProcessWatcherExclusions from registry");
    list = kDefaultExclusions;
  }
  return ListedInExclusions(list, module_file_name);
}

bool ListedInExclusions(const std::wstring& list, const std::wstring& module_file_name) {
  const std::wstring name = Lower(module_file_name);
  for (std::size_t at = 0; at <= list.size();) {
    std::size_t end = list.find(L';', at);
    if (end == std::wstring::npos) end = list.size();
    const std::wstring item = list.substr(at, end - at);
    if (!item.empty() && Lower(item) == name) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace plx::crashguard
