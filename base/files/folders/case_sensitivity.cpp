// Whether a directory, or one above a path, was marked case-sensitive: asked of the native layer, which has
// the only call that reports the flag.
#include <string>
#include <string_view>

#include "base/files/folders/folders.h"
#include "base/root/entry_points.h"
#include "framework/wrappers/basic_handle.h"
#include "platform/files/files.h"
#include "platform/base/native.h"

namespace plx::files {

namespace {

constexpr std::wstring_view k_nt_prefix = L"\\??\\";

using open_function = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, PIO_STATUS_BLOCK, ULONG, ULONG);
using query_function = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);

// "\??\" and a drive, nothing after it: "^\\\?\?\\[a-zA-Z]:$".
bool is_bare_drive(const std::wstring& name) {
  if (name.size() != k_nt_prefix.size() + 2 || !name.starts_with(k_nt_prefix) || name.back() != L':') return false;
  const wchar_t letter = name[k_nt_prefix.size()];
  return (letter >= L'a' && letter <= L'z') || (letter >= L'A' && letter <= L'Z');
}

}  // namespace

bool is_case_sensitive_directory(const std::wstring& path) {
  static const open_function open = [] {
    open_function entry = nullptr;
    root::detail::resolve_entry(GetModuleHandleW(L"ntdll.dll"), "NtOpenFile", entry);
    return entry;
  }();
  static const query_function query = [] {
    query_function entry = nullptr;
    root::detail::resolve_entry(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile", entry);
    return entry;
  }();
  if (!open || !query) return false;

  std::wstring name = path.starts_with(k_nt_prefix) ? path : std::wstring(k_nt_prefix) + path;
  // "\??\C:" is the volume; its root folder is "\??\C:\".
  if (is_bare_drive(name)) name += L'\\';
  const std::size_t bytes = name.size() * sizeof(wchar_t);
  if (bytes > 0xFFFE) return false;  // beyond what a UNICODE_STRING can carry

  UNICODE_STRING object_name{static_cast<USHORT>(bytes), static_cast<USHORT>(bytes), name.data()};
  OBJECT_ATTRIBUTES attributes{sizeof(OBJECT_ATTRIBUTES), nullptr, &object_name, OBJ_CASE_INSENSITIVE, nullptr,
                               nullptr};
  IO_STATUS_BLOCK io{};
  HANDLE handle = nullptr;
  if (!NT_SUCCESS(open(&handle, FILE_GENERIC_READ, &attributes, &io, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       FILE_DIRECTORY_FILE))) {
    return false;
  }
  const wrappers::win_handle guard(handle);
  FILE_CASE_SENSITIVE_INFORMATION info{};
  if (!NT_SUCCESS(query(handle, &io, &info, sizeof(info), FileCaseSensitiveInformation))) return false;
  return (info.Flags & FILE_CS_FLAG_CASE_SENSITIVE_DIR) != 0;
}

bool is_case_sensitive_path(const std::wstring& path) {
  std::wstring current = path.starts_with(k_nt_prefix) ? path.substr(k_nt_prefix.size()) : path;
  if (!current.empty() && current.back() == L'\\') current.pop_back();
  while (!is_case_sensitive_directory(current)) {
    const std::size_t separator = current.rfind(L'\\');
    if (separator == std::wstring::npos) return false;
    current.resize(separator);
  }
  return true;
}

}  // namespace plx::files
