#include "base/files/paths/volume_paths.h"

#include <vector>

#include "framework/exceptions/exceptions.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/machine/environment/known_folders.h"
#include "platform/volumes/volumes.h"

namespace plx::files {

namespace {

constexpr std::size_t k_name_characters = MAX_PATH + 1;
constexpr std::wstring_view k_literal_prefix = L"\\\\?\\";

wchar_t fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool starts_with_no_case(std::wstring_view text, std::wstring_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (fold(text[i]) != fold(prefix[i])) return false;
  }
  return true;
}

void drop_trailing_backslashes(std::wstring& path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
}

class volume_search {
 public:
  explicit volume_search(wchar_t* first) : handle_(FindFirstVolumeW(first, k_name_characters)) {}
  ~volume_search() {
    if (handle_ != INVALID_HANDLE_VALUE) FindVolumeClose(handle_);
  }
  volume_search(const volume_search&) = delete;
  volume_search& operator=(const volume_search&) = delete;
  bool started() const { return handle_ != INVALID_HANDLE_VALUE; }
  bool next(wchar_t* name) { return FindNextVolumeW(handle_, name, k_name_characters) != FALSE; }

 private:
  HANDLE handle_;
};

std::wstring windows_folder() {
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Windows, 0, nullptr, &path);
  std::wstring result = SUCCEEDED(hr) && path ? path : L"";
  CoTaskMemFree(path);
  if (FAILED(hr)) throw exceptions::error(hr, "Unable to retrieve a path of the known folder (FOLDERID_Windows)!");
  return result;
}

}  // namespace

std::wstring get_volume_guid_path(const std::wstring& directory) {
  wchar_t mount[k_name_characters];
  if (!GetVolumePathNameW(directory.c_str(), mount, k_name_characters)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to retrieve volume path from directory '{}'!", directory);
  }
  wchar_t volume[k_name_characters];
  if (!GetVolumeNameForVolumeMountPointW(mount, volume, k_name_characters)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to retrieve volume mount point from volume path '{}'!", std::wstring(mount));
  }
  std::wstring result(volume);
  drop_trailing_backslashes(result);
  return result;
}

std::wstring nt_path_to_volume_guid_path(const std::wstring& nt_path) {
  wchar_t name[k_name_characters];
  volume_search search(name);
  if (!search.started()) throw exceptions::error(static_cast<int>(GetLastError()), "Unable to enumerate volumes!");
  do {
    std::wstring volume(name);
    drop_trailing_backslashes(volume);
    if (volume.size() <= k_literal_prefix.size()) continue;
    wchar_t device[k_name_characters];
    if (!QueryDosDeviceW(volume.c_str() + k_literal_prefix.size(), device, k_name_characters)) continue;
    const std::wstring device_prefix = std::wstring(device) + L"\\";
    if (starts_with_no_case(nt_path, device_prefix)) return volume + L"\\" + nt_path.substr(device_prefix.size());
  } while (search.next(name));
  if (GetLastError() != ERROR_NO_MORE_FILES) {
    throw exceptions::error(static_cast<int>(GetLastError()), "Unable to enumerate volumes!");
  }
  throw exceptions::error(exceptions::error_formatted, static_cast<int>(ERROR_PATH_NOT_FOUND),
                          "Unable to convert NT path '{}' to a volume GUID path!", nt_path);
}

std::wstring volume_guid_path_to_dos_path(const std::wstring& volume_guid_path) {
  const std::size_t end = volume_guid_path.find(L'\\', k_literal_prefix.size());
  const std::wstring volume =
      end == std::wstring::npos ? volume_guid_path + L"\\" : volume_guid_path.substr(0, end + 1);
  const std::wstring rest = end == std::wstring::npos ? L"" : volume_guid_path.substr(end + 1);
  DWORD needed = 0;
  GetVolumePathNamesForVolumeNameW(volume.c_str(), nullptr, 0, &needed);
  std::vector<wchar_t> names(needed + 1);
  if (needed == 0 || !GetVolumePathNamesForVolumeNameW(volume.c_str(), names.data(), needed, &needed)) {
    throw exceptions::error(exceptions::error_formatted, static_cast<int>(GetLastError()),
                            "Unable to retrieve volume paths for volume '{}'!", volume);
  }
  const std::wstring first(names.data());
  if (first.empty()) return volume_guid_path;
  return first + rest;
}

std::wstring nt_path_to_dos_path(const std::wstring& nt_path) {
  if (nt_path.empty()) throw exceptions::error(static_cast<int>(ERROR_INVALID_PARAMETER), "Empty NT path!");
  struct redirector {
    std::wstring_view prefix;
    const wchar_t* replacement;
  };
  for (const redirector& r : {redirector{L"\\Device\\LanmanRedirector\\", L"\\\\"},
                              redirector{L"\\Device\\Mup\\", L"\\\\"}}) {
    if (starts_with_no_case(nt_path, r.prefix)) return r.replacement + nt_path.substr(r.prefix.size());
  }
  constexpr std::wstring_view system_root = L"\\SystemRoot\\";
  if (starts_with_no_case(nt_path, system_root)) return windows_folder() + L"\\" + nt_path.substr(system_root.size());
  try {
    return volume_guid_path_to_dos_path(nt_path_to_volume_guid_path(nt_path));
  } catch (const exceptions::error& e) {
    if (e.code() != static_cast<int>(ERROR_PATH_NOT_FOUND)) throw;
    return L"\\\\.\\GLOBALROOT" + nt_path;
  }
}

}  // namespace plx::files
