// Native device paths: the object name of the open file, else the textual translation of DOS device names.
#include "base/root/files/final_path.h"

#include <cwchar>
#include <cwctype>
#include <new>
#include <string>
#include <vector>

#include "base/root/files/file_handles.h"
#include "base/root/files/files_detail.h"
#include "base/root/queries/query_errors.h"
#include "platform/base/errors.h"
#include "platform/files/file_find.h"
#include "platform/files/file_paths.h"
#include "platform/files/links/file_reparse.h"
#include "platform/base/native.h"
#include "platform/volumes/volumes.h"

namespace plx::root {

namespace {

using namespace files_detail;

constexpr int kMoreLinkHops = 15;
constexpr std::size_t kVolumeNameCapacity = 520;  // the volume name and the rest of the path together

BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The open file's object name into the buffer; false when it cannot be had (the caller translates instead).
bool object_name(HANDLE handle, wchar_t* buffer, std::size_t capacity, bool trailing_backslash, DWORD& error) {
  const auto query = typed<decltype(&NtQueryObject)>(NtImports.NtQueryObject);
  ULONG needed = 0;
  std::vector<std::uint8_t> info;
  try {
    info.resize(std::max<std::size_t>(sizeof(OBJECT_NAME_INFORMATION) + capacity * sizeof(wchar_t), 8));
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
    return true;
  }
  NTSTATUS status = query(handle, ObjectNameInformation, info.data(), static_cast<ULONG>(info.size()), &needed);
  if (status == STATUS_BUFFER_OVERFLOW || status == STATUS_BUFFER_TOO_SMALL || status == STATUS_INFO_LENGTH_MISMATCH) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return true;
  }
  if (status != STATUS_SUCCESS) {
    error = status_error(status);
    return true;
  }
  const auto* name = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(info.data());
  const std::size_t length = name->Name.Length / sizeof(wchar_t);
  if (length + 1 > capacity) {
    error = ERROR_INSUFFICIENT_BUFFER;
    return true;
  }
  std::wmemmove(buffer, name->Name.Buffer, length);
  buffer[length] = L'\0';
  if (trailing_backslash && length + 2 <= capacity && (length == 0 || buffer[length - 1] != L'\\')) {
    buffer[length] = L'\\';
    buffer[length + 1] = L'\0';
  }
  error = 0;
  return true;
}

bool is_mount_point(const std::wstring& directory) {
  const DWORD attributes = GetFileAttributesW(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return false;
  }
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileW(directory.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// A drive path whose deepest mounted folder holds a volume continues on that volume ("\\?\Volume{...}\rest");
// junctions carry the same tag but name no volume and are passed over. Any other path stays as it is.
std::wstring through_mount_points(const wchar_t* path) {
  std::wstring text(path);
  const std::size_t root = text.rfind(L"\\\\?\\", 0) == 0 ? 4 : 0;
  const bool drive = text.size() >= root + 3 && std::iswalpha(text[root]) && text[root + 1] == L':' &&
                     text[root + 2] == L'\\';
  if (!drive) return text;
  const std::size_t first = root + 3;
  for (std::size_t end = text.size(); end > first; end = text.find_last_of(L'\\', end - 1)) {
    if (text[end - 1] == L'\\') continue;  // a trailing or doubled separator ends no folder
    const std::wstring directory = text.substr(0, end);
    if (!is_mount_point(directory)) continue;
    wchar_t volume[kVolumeNameCapacity];
    if (!GetVolumeNameForVolumeMountPointW((directory + L"\\").c_str(), volume, kVolumeNameCapacity)) continue;
    const std::size_t rest_at = end < text.size() ? end + 1 : end;
    if (std::wcslen(volume) + (text.size() - rest_at) >= kVolumeNameCapacity) return text;  // stays on the drive
    return volume + text.substr(rest_at);
  }
  return text;
}

}  // namespace

BOOL TranslateDosPath(const wchar_t* path, wchar_t* buffer, std::size_t capacity) {
  if (!path || !buffer || capacity == 0) return fail(k_error_bad_arguments);
  std::wstring device;
  const wchar_t* rest = nullptr;
  if (path[0] == L'\\' && (path[1] == L'\\' || path[1] == L'?') && path[2] == L'?' && path[3] == L'\\') {
    const wchar_t* slash = std::wcschr(path + 4, L'\\');
    if (!slash) return fail(ERROR_INVALID_DATA);
    device.assign(path + 4, slash);
    rest = slash;
  } else if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
             path[2] == L'\\') {
    device.assign(path, 2);
    rest = path + 2;
  } else {
    return fail(ERROR_INVALID_DATA);
  }
  std::vector<wchar_t> targets(1024);
  if (!QueryDosDeviceW(device.c_str(), targets.data(), static_cast<DWORD>(targets.size()))) return FALSE;
  const std::size_t target_length = std::wcslen(targets.data());
  const std::size_t rest_length = std::wcslen(rest);
  if (target_length + rest_length + 1 > capacity) return fail(ERROR_INSUFFICIENT_BUFFER);
  std::wmemcpy(buffer, targets.data(), target_length);
  std::wmemcpy(buffer + target_length, rest, rest_length + 1);
  return TRUE;
}

BOOL GetFinalPathName(const wchar_t* path, wchar_t* buffer, std::size_t capacity) {
  if (!path || !buffer || capacity == 0) return fail(k_error_bad_arguments);
  const std::size_t length = std::wcslen(path);
  const bool trailing_backslash = length > 0 && path[length - 1] == L'\\';
  FileHandleRecord* record = nullptr;
  const DWORD flags = kOpenReadAttributes | kOpenShareAll | kOpenNoEffect | kOpenDriverFallback | kOpenBackup;
  if (OpenFileLong(path, flags, &record) == 0) {
    DWORD error = 0;
    const bool answered = NtImports.NtQueryObject &&
                          object_name(RecordHandle(record), buffer, std::max<std::size_t>(capacity, 1),
                                      trailing_backslash, error);
    CloseFile(record);
    if (answered) return error == 0 ? TRUE : fail(error);
  }
  // Translate the text: the drive's DOS device, then links among DOS devices ("\??\...").
  if (!TranslateDosPath(through_mount_points(path).c_str(), buffer, capacity)) return FALSE;
  for (int hop = 0; hop < kMoreLinkHops && std::wcsncmp(buffer, L"\\??\\", 4) == 0; ++hop) {
    const std::wstring linked(buffer + 4);
    if (!TranslateDosPath(linked.c_str(), buffer, capacity)) return FALSE;
  }
  return TRUE;
}

DWORD GetFinalPathNameAlloc(const wchar_t* path, std::unique_ptr<wchar_t[]>& buffer) {
  if (!path) return k_error_bad_arguments;
  const std::size_t capacity = std::wcslen(path) + 128;
  std::unique_ptr<wchar_t[]> result(new (std::nothrow) wchar_t[capacity]);
  if (!result) return ERROR_NOT_ENOUGH_MEMORY;
  if (!GetFinalPathName(path, result.get(), capacity)) return GetLastError();
  buffer = std::move(result);
  return 0;
}

}  // namespace plx::root
