// Whether a folder text is acceptable as the installation folder (see install_folder.h).
#include "ui/setup/folders/install_folder.h"

#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "base/files/directories/directory_enum.h"
#include "base/files/folders/folders.h"
#include "engine/gui/gui_globals.h"
#include "net/download/small_services/small_services.h"
#include "offers/local_storage.h"
#include "platform/windows.h"

namespace {

constexpr std::uint32_t kNoProduct = 0xFFFFFFFF;
constexpr std::size_t kMaxFolderLength = 150;

// The shell's special folders, in the order they are tested.
constexpr int kSpecialFolders[] = {
    CSIDL_APPDATA,          CSIDL_COMMON_APPDATA,   CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DOCUMENTS,
    CSIDL_COMMON_FAVORITES, CSIDL_COMMON_MUSIC,     CSIDL_COMMON_PICTURES,         CSIDL_COMMON_PROGRAMS,
    CSIDL_COMMON_STARTMENU, CSIDL_COMMON_STARTUP,   CSIDL_COMMON_TEMPLATES,        CSIDL_COMMON_VIDEO,
    CSIDL_DESKTOPDIRECTORY, CSIDL_FAVORITES,        CSIDL_LOCAL_APPDATA,           CSIDL_PERSONAL,
    CSIDL_MYMUSIC,          CSIDL_MYPICTURES,       CSIDL_MYVIDEO,                 CSIDL_PROFILE,
    CSIDL_PROGRAMS,         CSIDL_RECENT,           CSIDL_STARTMENU,               CSIDL_STARTUP,
    CSIDL_WINDOWS,
};
static_assert(std::size(kSpecialFolders) == 25);

void Set(bool* reason) {
  if (reason) *reason = true;
}

// Upper case one character at a time (no locale-specific casing), as the prefix test compares.
std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) {
    wchar_t upper = c;
    if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &c, 1, &upper, 1) == 1) c = upper;
  }
  return text;
}

bool EqualsIgnoringCase(const std::wstring& a, const std::wstring& b) { return Upper(a) == Upper(b); }

// The text made absolute with its "." and ".." parts resolved; empty when it cannot be.
std::wstring FullPath(const std::wstring& text) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFullPathNameW(text.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return L"";
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
  return L"";
}

bool InSpecialFolder(const std::wstring& folder) {
  const std::wstring upper = Upper(folder);
  for (const int csidl : kSpecialFolders) {
    wchar_t path[MAX_PATH] = {};
    // A folder the shell cannot resolve is skipped; so is an empty answer, which would prefix every text.
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE) || !path[0]) continue;
    if (upper.compare(0, std::wcslen(path), Upper(path)) == 0) return true;
  }
  return false;
}

bool HasEntries(const std::wstring& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  std::vector<std::wstring> entries;
  try {
    plx::files::enum_directory(folder, entries, L"*.*", false, false);
  } catch (...) {
    return false;  // a folder that cannot be listed is judged like an empty one
  }
  return !entries.empty();
}

std::wstring TrimBlanks(const std::wstring& text) {
  const auto first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return L"";
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool IsDriveRoot(const std::wstring& text) {
  if (text.size() != 3) return false;
  const wchar_t letter = text[0];
  return ((letter >= L'A' && letter <= L'Z') || (letter >= L'a' && letter <= L'z')) && text[1] == L':' &&
         (text[2] == L'\\' || text[2] == L'/');
}

}  // namespace

bool IsValidInstallFolder(const std::wstring& folder, bool* not_absolute, bool* forbidden, bool* not_empty,
                          bool* case_sensitive) {
  try {
    const LocalStorage* storage = plx::mervik::SharedSetupData();
    // With a product installed the destination is fixed already.
    if (storage && storage->installed_version != kNoProduct) return true;
    if (folder.find(L';') != std::wstring::npos) return false;
    if (case_sensitive && plx::files::is_case_sensitive_path(folder)) {
      *case_sensitive = true;
      return false;
    }
    if (!plx::downloader::CanUseFolder(folder.c_str()) || folder.find(L'\\') == std::wstring::npos) {
      Set(not_absolute);
      return false;
    }
    // The later tests judge the folder the text names: "C:\Program Files\..\Windows" is the Windows folder.
    const std::wstring full = FullPath(folder);
    if (full.empty()) {
      Set(not_absolute);
      return false;
    }
    const std::wstring root = full.substr(0, full.find(L'\\') + 1);
    if (GetDriveTypeW(root.c_str()) != DRIVE_FIXED || InSpecialFolder(full)) {
      Set(forbidden);
      return false;
    }
    if (HasEntries(full)) {
      if (storage && EqualsIgnoringCase(full, storage->default_program_folder)) return true;
      Set(not_empty);
      return false;
    }
    const std::wstring trimmed = TrimBlanks(full);
    if (trimmed.size() > kMaxFolderLength || IsDriveRoot(trimmed)) {
      Set(forbidden);
      return false;
    }
    return true;
  } catch (...) {
    return false;  // the reasons are the only report; nothing escapes to the page
  }
}
