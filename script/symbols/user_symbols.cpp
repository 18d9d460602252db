#include "script/symbols/user_symbols.h"

#include "base/files/paths/path_names.h"
#include "base/log/front_end.h"
#include "framework/exceptions/exceptions.h"
#include "platform/files/files.h"
#include "platform/base/wide.h"
#include "system/processes/security/sid.h"
#include "system/registry/registry_functions.h"

namespace plx::repository {

namespace {

log::LogSite Site(int line) { return log::LogSite("repsup", "D3A6C251", line); }

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

const struct {
  const wchar_t* value;
  const wchar_t* symbol;
} kFolders[] = {{L"Local AppData", L"%USER_LOCALAPPDATA%"},
                {L"AppData", L"%USER_APPDATA%"},
                {L"Start Menu", L"%USER_STARTMENU%"},
                {L"Desktop", L"%USER_DESKTOP%"}};

bool IsReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

}  // namespace

bool LiesInProfile(const std::wstring& path, const std::wstring& profile_folder) {
  const std::wstring base = files::remove_trailing_separator(profile_folder);
  if (base.empty() || path.size() < base.size() || !platform::iequals(path.substr(0, base.size()), base)) return false;
  if (path.size() > base.size() && path[base.size()] != L'\\') return false;
  if (IsReparsePoint(base)) return false;
  std::wstring walked = base;
  for (const std::wstring& part : files::split_path(path.substr(base.size()))) {
    if (part.empty()) continue;
    if (part == L"." || part == L"..") return false;
    walked += L"\\" + part;
    if (IsReparsePoint(walked)) return false;
  }
  return true;
}

void SetUserSymbols(SymHlp& symbols, const systools::UserProfile& user, UserSymbolOptions options) {
  for (const auto& folder : kFolders) {
    std::wstring value;
    const systools::UserHiveKey hive = systools::OpenUserHiveKey(user.sid);
    if (!registry::get_string(hive.get(), kShellFolders, folder.value, value)) value.clear();
    if (options.confine_folders && !value.empty() && !LiesInProfile(value, user.profile_folder)) {
      log::Warning(Site(__LINE__), L"The folder '{}' ('{}') of the user '{}' is not inside the profile '{}'; it is left empty.",
                   value, std::wstring(folder.value), user.sid, user.profile_folder);
      value.clear();
    }
    symbols.SetSymbol(folder.symbol, value, kSymbolPath);
  }
  if (options.groups) {
    std::wstring groups;
    for (const std::wstring& group : user.groups) groups += group + L",";
    if (!groups.empty()) groups.pop_back();
    symbols.SetSymbol(L"%USER_GROUPS%", groups, kSymbolText);
  }
  try {
    symbols.SetSymbol(L"%USER_NAME%", systools::Sid::FromString(user.sid).GetAccountName(), kSymbolText);
  } catch (const exceptions::detail::base&) {
    // The name stays what it was.
  }
  symbols.SetSymbol(L"%USER_SID%", systools::Sid::FromString(user.sid).ToString(), kSymbolText);
}

void ClearUserSymbols(SymHlp& symbols, UserSymbolOptions options) {
  symbols.SetSymbol(L"%USER_NAME%", {}, kSymbolText);
  for (const auto& folder : kFolders) symbols.SetSymbol(folder.symbol, {}, kSymbolPath);
  symbols.SetSymbol(L"%USER_SID%", {}, kSymbolText);
  if (options.groups) symbols.SetSymbol(L"%USER_GROUPS%", {}, kSymbolText);
}

}  // namespace plx::repository
