// The volume table, volume searches, DOS device names and mount points.
#include "platform/volumes/volumes.h"

#include <cwchar>
#include <memory>
#include <mutex>

#include "platform/objects/handles.h"
#include "platform/files/detail/file_meta.h"
#include "platform/volumes/detail/volume_table.h"
#include "platform/base/errors.h"
#include "platform/files/file_paths.h"
#include "platform/machine/machine.h"
#include "platform/base/wide.h"

using namespace plx::platform;
using namespace plx::platform::detail;

namespace plx::platform::detail {

std::wstring volume_guid_name(wchar_t drive) {
  wchar_t guid[64];
  std::swprintf(guid, 64, L"Volume{%08x-0000-0000-0000-%012x}", volume_serial(drive), static_cast<unsigned>(drive));
  return guid;
}

std::wstring volume_device_name(wchar_t drive) {
  return L"\\Device\\HarddiskVolume" + std::to_wstring(static_cast<int>(upcase(drive) - L'A') + 1);
}

std::vector<volume_entry> machine_volumes() {
  const machine_profile& profile = current_machine().profile();
  std::vector<volume_entry> volumes;
  for (wchar_t d = L'A'; d <= L'Z'; ++d) {
    if (!(GetLogicalDrives() & (1u << (d - L'A')))) continue;
    volumes.push_back({volume_device_name(d), L"\\\\?\\" + volume_guid_name(d) + L"\\", d});
  }
  // Volumes without a drive letter follow the 26 that letters can name.
  const Json::Value& extra = profile.document["unmounted_volumes"];
  const int unmounted = extra.isInt() && extra.asInt() > 0 ? extra.asInt() : 0;
  for (int i = 0; i < unmounted; ++i) {
    wchar_t guid[80];
    std::swprintf(guid, 80, L"\\\\?\\Volume{00000000-0000-0000-0000-%012x}\\", 0x100 + i);
    volumes.push_back({L"\\Device\\HarddiskVolume" + std::to_wstring(27 + i), guid, 0});
  }
  return volumes;
}

std::wstring nt_device_path(const std::wstring& dos_path) {
  if (dos_path.size() < 2 || dos_path[1] != L':') return {};
  for (const volume_entry& v : machine_volumes()) {
    if (v.drive && v.drive == upcase(dos_path[0])) return v.device + dos_path.substr(2);
  }
  return {};
}

}  // namespace plx::platform::detail

namespace {

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

class volume_search : public object {
 public:
  object_kind kind() const override { return object_kind::other; }
  std::vector<volume_entry> volumes;
  std::size_t next = 0;
  std::mutex lock;
};

bool put_name(const std::wstring& name, LPWSTR buffer, DWORD length) {
  if (!buffer || length <= name.size()) return false;
  std::wmemcpy(buffer, name.c_str(), name.size() + 1);
  return true;
}

// The volume whose GUID name is `name`, with or without the "\\?\" prefix and the trailing backslash.
const volume_entry* find_by_guid(const std::vector<volume_entry>& volumes, std::wstring name) {
  if (name.rfind(L"\\\\?\\", 0) == 0) name = name.substr(4);
  if (!name.empty() && name.back() == L'\\') name.pop_back();
  for (const volume_entry& v : volumes) {
    if (iequals(v.guid_name.substr(4, v.guid_name.size() - 5), name)) return &v;
  }
  return nullptr;
}

// A list of texts, each with its zero, and one zero more.
DWORD put_list(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD max) {
  std::wstring all;
  for (const auto& item : items) all += item + L'\0';
  all += L'\0';
  if (!buffer || max < all.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::wmemcpy(buffer, all.data(), all.size());
  return static_cast<DWORD>(all.size());
}

}  // namespace

HANDLE WINAPI FindFirstVolumeW(LPWSTR volume_name, DWORD length) {
  auto search = std::make_shared<volume_search>();
  search->volumes = machine_volumes();
  if (search->volumes.empty()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return INVALID_HANDLE_VALUE;
  }
  if (!put_name(search->volumes[0].guid_name, volume_name, length)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  search->next = 1;
  HANDLE h = insert_handle(search);
  return h ? h : INVALID_HANDLE_VALUE;
}

BOOL WINAPI FindNextVolumeW(HANDLE find, LPWSTR volume_name, DWORD length) {
  auto search = lookup_handle_as<volume_search>(find);
  if (!search) return fail(ERROR_INVALID_HANDLE);
  std::lock_guard guard(search->lock);
  if (search->next >= search->volumes.size()) return fail(ERROR_NO_MORE_FILES);
  if (!put_name(search->volumes[search->next].guid_name, volume_name, length)) {
    return fail(ERROR_FILENAME_EXCED_RANGE);
  }
  ++search->next;
  return TRUE;
}

BOOL WINAPI FindVolumeClose(HANDLE find) {
  if (!lookup_handle_as<volume_search>(find)) return fail(ERROR_INVALID_HANDLE);
  return CloseHandle(find);
}

DWORD WINAPI QueryDosDeviceW(LPCWSTR device_name, LPWSTR target_path, DWORD max) {
  const auto volumes = machine_volumes();
  if (!device_name) {
    std::vector<std::wstring> names;
    for (const volume_entry& v : volumes) {
      if (v.drive) names.push_back(std::wstring(1, v.drive) + L":");
    }
    return put_list(names, target_path, max);
  }
  const std::wstring name(device_name);
  for (const volume_entry& v : volumes) {
    if (v.drive && name.size() == 2 && name[1] == L':' && upcase(name[0]) == v.drive) {
      return put_list({v.device}, target_path, max);
    }
  }
  if (name.rfind(L"\\\\?\\", 0) != 0 && (name.empty() || name.back() != L'\\')) {
    if (const volume_entry* v = find_by_guid(volumes, name)) return put_list({v->device}, target_path, max);
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return 0;
}

BOOL WINAPI GetVolumeNameForVolumeMountPointW(LPCWSTR mount_point, LPWSTR volume_name, DWORD length) {
  if (!mount_point || !volume_name) return fail(ERROR_INVALID_PARAMETER);
  const std::wstring mount(mount_point);
  if (mount.empty() || mount.back() != L'\\') return fail(ERROR_INVALID_NAME);
  const auto volumes = machine_volumes();
  const volume_entry* found = nullptr;
  if (mount.size() == 3 && mount[1] == L':') {
    for (const volume_entry& v : volumes) {
      if (v.drive == upcase(mount[0])) found = &v;
    }
    if (!found) return fail(ERROR_FILE_NOT_FOUND);
  } else if (mount.rfind(L"\\\\?\\Volume{", 0) == 0) {
    found = find_by_guid(volumes, mount);
    if (!found) return fail(ERROR_FILE_NOT_FOUND);
  } else {
    return fail(ERROR_NOT_A_REPARSE_POINT);
  }
  if (!put_name(found->guid_name, volume_name, length)) return fail(ERROR_FILENAME_EXCED_RANGE);
  return TRUE;
}

BOOL WINAPI GetVolumePathNamesForVolumeNameW(LPCWSTR volume_name, LPWSTR names, DWORD length, PDWORD return_length) {
  if (!volume_name || !return_length) return fail(ERROR_INVALID_PARAMETER);
  const std::wstring name(volume_name);
  if (name.rfind(L"\\\\?\\Volume{", 0) != 0 || name.back() != L'\\') return fail(ERROR_INVALID_NAME);
  const auto volumes = machine_volumes();
  const volume_entry* v = find_by_guid(volumes, name);
  if (!v) return fail(ERROR_FILE_NOT_FOUND);
  std::wstring list;
  if (v->drive) list = std::wstring(1, v->drive) + L":\\" + L'\0';
  list += L'\0';
  *return_length = static_cast<DWORD>(list.size());
  if (!names || length < list.size()) return fail(ERROR_MORE_DATA);
  std::wmemcpy(names, list.data(), list.size());
  return TRUE;
}
